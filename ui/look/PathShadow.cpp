/*
 * Draws a blurred shadow of a path and caches the costly stages. draw takes the scale first, then
 * the path, then renders, because both earlier steps decide what render must redo. needsRedraw
 * means the masks must be filled and blurred again; needsRecomposite means the finished masks only
 * need colouring and placing again. The path is stored at the origin with its position kept apart,
 * so moving a shape reuses the finished image. The setters change the first layer and raise the
 * cheapest flag that suffices.
 */
#include "ui/look/PathShadow.h"

#include "ui/look/StackBlur.h"

namespace cmn
{
namespace
{
/** Equal shapes: same winding rule and elements, points within a thousandth of a pixel. Moving a
    path to the origin rounds its float coordinates differently at every position, so exact
    equality would re-blur a shape on every move. */
bool sameShape (const juce::Path& a, const juce::Path& b)
{
    if (a.isUsingNonZeroWinding() != b.isUsingNonZeroWinding())
        return false;

    juce::Path::Iterator ia (a), ib (b);
    const auto near = [] (float x, float y) { return std::abs (x - y) <= 1.0e-3f; };

    // Both iterators advance before any comparison, so a path that is merely the beginning of the
    // other counts as different.
    for (;;)
    {
        const bool hasA = ia.next();
        const bool hasB = ib.next();

        if (hasA != hasB)
            return false;

        if (! hasA)
            return true;

        if (ia.elementType != ib.elementType
            || ! near (ia.x1, ib.x1) || ! near (ia.y1, ib.y1) || ! near (ia.x2, ib.x2)
            || ! near (ia.y2, ib.y2) || ! near (ia.x3, ib.x3) || ! near (ia.y3, ib.y3))
            return false;
    }
}
} // namespace

PathShadow::PathShadow()
{
    layers.emplace_back();
}

void PathShadow::draw (juce::Graphics& g, const juce::Path& newPath)
{
    updateScale (g);
    setPath (newPath);
    render (g);
}

void PathShadow::updateScale (juce::Graphics& g)
{
    const auto newScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (newScale != scale)
    {
        scale = newScale;
        // Masks are made in physical pixels, so they fit one scale only.
        needsRedraw = true;
    }
}

void PathShadow::setPath (const juce::Path& newPath)
{
    const auto bounds = newPath.getBounds();
    auto moved = newPath;
    moved.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY()));

    // A pending redraw takes the long way even for an equal shape, because scaledPath must follow
    // a new scale. On a match the stored path is kept, so tiny rounding differences can't add up
    // over many moves.
    if (! needsRedraw && sameShape (moved, path))
    {
        position = bounds.getPosition();
        return;
    }

    path = std::move (moved);
    scaledPath = path;
    scaledPath.applyTransform (juce::AffineTransform::scale (scale));
    needsRedraw = true;
    position = bounds.getPosition();
}

void PathShadow::render (juce::Graphics& g)
{
    if (needsRedraw)
    {
        for (auto& layer : layers)
            renderMask (layer);

        needsRecomposite = true;
        needsRedraw = false;
        compositeLayers();
    }
    else if (needsRecomposite)
    {
        compositeLayers();
    }

    // Checked after the caches are brought up to date, so a clipped-out draw still leaves them
    // current.
    if (! composite.isValid() || g.isClipEmpty())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // Images are drawn with the current opacity, so a translucent colour set by the caller would
    // otherwise fade the shadow.
    g.setOpacity (1.0f);
    // Undoes the pixel scale, then places the image. At scale 2, with position (100, 50) and
    // origin (-8, -8), its corner lands at (96, 46).
    g.drawImageTransformed (composite,
                            juce::AffineTransform::scale (1.0f / scale)
                                .translated (position.x + (float) compositeOrigin.x / scale,
                                             position.y + (float) compositeOrigin.y / scale));
}

void PathShadow::renderMask (ShadowSpec& layer)
{
    const auto b = path.getBounds();
    layer.pathBounds = juce::Rectangle<float> (b.getX() * scale, b.getY() * scale,
                                               b.getWidth() * scale, b.getHeight() * scale)
                           .getSmallestIntegerContainer();
    layer.scaledRadius = juce::roundToInt ((float) layer.radius * scale);
    layer.scaledSpread = juce::roundToInt ((float) layer.spread * scale);
    // The offset is cut towards zero while radius and spread are rounded: at scale 1.25, an offset
    // of 3 gives 3 but a radius of 3 gives 4.
    layer.scaledOffset = { (int) ((float) layer.offset.x * scale), (int) ((float) layer.offset.y * scale) };

    auto bounds = layer.pathBounds.expanded (layer.scaledRadius + layer.scaledSpread);
    // A negative spread can shrink the bounds past nothing: width 10 with radius 0 and spread -6
    // gives -2, held at 0.
    bounds.setSize (juce::jmax (0, bounds.getWidth()), juce::jmax (0, bounds.getHeight()));

    // At a fractional scale the path's edge pixels spill over: one more pixel on every side.
    if (scale != std::floor (scale))
        bounds = bounds.expanded (1);

    layer.maskBounds = bounds;
    // Cleared before the early return, so compositeLayers skips a layer without area instead of
    // using its old mask.
    layer.mask = {};

    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
        return;

    juce::Image mask (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true);

    if (! path.isEmpty())
    {
        juce::Graphics mg (mask);
        // Maps a path point p to p * scale minus the bounds' corner. A 10 by 10 path at scale 2
        // with radius 4 and no spread has bounds (-8, -8, 36, 36), so its corner is drawn at (8,
        // 8).
        mg.addTransform (juce::AffineTransform::translation (-(float) bounds.getX() / scale, -(float) bounds.getY() / scale)
                             .scaled (scale));
        mg.setColour (juce::Colours::white);
        mg.fillPath (path);
    }

    stackBlurSingleChannel (mask, layer.scaledRadius);
    layer.mask = mask;
    ++maskRenders;
}

void PathShadow::compositeLayers()
{
    juce::Rectangle<int> area;

    for (const auto& layer : layers)
        if (layer.maskBounds.getWidth() >= 1 && layer.maskBounds.getHeight() >= 1)
            area = area.isEmpty() ? layer.maskBounds + layer.scaledOffset
                                  : area.getUnion (layer.maskBounds + layer.scaledOffset);

    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    composite = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    compositeOrigin = area.getPosition();
    juce::Graphics cg (composite);

    for (const auto& layer : layers)
    {
        if (! layer.mask.isValid())
            continue;

        // The mask holds coverage only and works as a stencil for this colour, which is why a
        // colour change needs no new blur.
        cg.setColour (layer.colour);
        cg.drawImageAt (layer.mask, layer.maskBounds.getX() + layer.scaledOffset.x - area.getX(),
                        layer.maskBounds.getY() + layer.scaledOffset.y - area.getY(), true);
    }

    needsRecomposite = false;
    ++composites;
}

void PathShadow::setColour (juce::Colour colour)
{
    if (! layers.empty() && layers.front().colour != colour)
    {
        layers.front().colour = colour;
        needsRecomposite = true;
    }
}

void PathShadow::setOffset (juce::Point<int> offset)
{
    if (layers.empty())
        return;

    auto& layer = layers.front();

    if (layer.offset != offset)
    {
        layer.offset = offset;
        // Must match the conversion in renderMask, which doesn't run again for a mere change of
        // offset.
        layer.scaledOffset = { (int) ((float) offset.x * scale), (int) ((float) offset.y * scale) };
        needsRecomposite = true;
    }
}

void PathShadow::setRadius (int radius)
{
    if (! layers.empty() && layers.front().radius != radius)
    {
        layers.front().radius = radius;
        needsRedraw = true;
    }
}

void PathShadow::setSpread (int spread)
{
    if (! layers.empty() && layers.front().spread != spread)
    {
        layers.front().spread = spread;
        // Spread, like radius, sets the size of the mask, so compositing alone can't apply it.
        needsRedraw = true;
    }
}
} // namespace cmn
