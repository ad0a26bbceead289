/*
 * Turns canvas-style calls into fills on the framework's OpenGL graphics context. Path points and
 * scissor rectangles are stored already mapped to device pixels, so the target is handed geometry
 * with no transform left to apply. Both fill and stroke end in drawWithScissor, which draws only
 * while the target made by beginFrame exists. The state stack is never empty: the constructor and
 * both ends of a frame leave one default state in it, and restore keeps the last.
 */
#include "platform/VectorGraphics.h"

namespace kvb
{
VectorGraphics::VectorGraphics (juce::OpenGLContext& c) : context (c)
{
    states.emplace_back();
}

VectorGraphics::~VectorGraphics()
{
    // The target goes first because its queued drawing may still need the images; by member order
    // alone the images would be destroyed before it.
    target.reset();
    images.clear(); // the context's texture cache lets go of their textures with them
}

//==============================================================================
void VectorGraphics::beginFrame (int width, int height, float devicePixelRatio)
{
    target.reset();
    // Saves left unmatched in the last frame are dropped here, so they cannot pile up or tint this
    // one.
    states.assign (1, State{});
    path.clear();
    pixelRatio = devicePixelRatio;

    // With an empty size the target stays null: path and state calls still work, but nothing is
    // drawn.
    if (width > 0 && height > 0)
        target = juce::createOpenGLGraphicsContext (context, width, height);
}

void VectorGraphics::endFrame()
{
    target.reset(); // flushes what is queued
    states.assign (1, State{});
    path.clear();
}

//==============================================================================
void VectorGraphics::save()
{
    states.push_back (states.back());
}

void VectorGraphics::restore()
{
    if (states.size() > 1)
        states.pop_back();
}

VectorGraphics::Scissor VectorGraphics::deviceScissor (float x, float y, float width, float height) const
{
    Scissor s;
    // A negative size becomes zero, which clips everything away instead of flipping the rectangle.
    const auto area = juce::Rectangle<float> (x, y, juce::jmax (0.0f, width), juce::jmax (0.0f, height));
    const auto& t = state().transform;

    // Without rotation or shear terms a rectangle stays a rectangle: scaled by 2 and then moved by
    // (10, 0), (5, 5, 20, 10) becomes (20, 10, 40, 20). Anything else is kept as a path, even a
    // quarter turn.
    if (t.mat01 == 0.0f && t.mat10 == 0.0f)
    {
        s.rect = area.transformedBy (t);
        s.isRect = true;
    }
    else
    {
        s.path.addRectangle (area);
        s.path.applyTransform (t);
        s.isRect = false;
    }

    return s;
}

void VectorGraphics::scissor (float x, float y, float width, float height)
{
    state().scissors.assign (1, deviceScissor (x, y, width, height));
}

void VectorGraphics::intersectScissor (float x, float y, float width, float height)
{
    // Shapes are collected rather than intersected here, since turned ones need not meet in a
    // rectangle; drawWithScissor clips to each in turn.
    state().scissors.push_back (deviceScissor (x, y, width, height));
}

void VectorGraphics::resetScissor()
{
    state().scissors.clear();
}

//==============================================================================
void VectorGraphics::resetTransform()
{
    state().transform = {};
}

void VectorGraphics::translate (float x, float y)
{
    transform (juce::AffineTransform::translation (x, y));
}

void VectorGraphics::scale (float x, float y)
{
    transform (juce::AffineTransform::scale (x, y));
}

void VectorGraphics::transform (const juce::AffineTransform& t)
{
    // After translate (10, 0), scale (2, 2) takes x = 3 to 6 and then to 16; the reverse order
    // would give 26.
    state().transform = t.followedBy (state().transform);
}

const juce::AffineTransform& VectorGraphics::getTransform() const noexcept
{
    return state().transform;
}

juce::Point<float> VectorGraphics::toDevice (float x, float y) const noexcept
{
    state().transform.transformPoint (x, y);
    return { x, y };
}

//==============================================================================
void VectorGraphics::beginPath()
{
    path.clear();
}

void VectorGraphics::moveTo (float x, float y)
{
    path.startNewSubPath (toDevice (x, y));
}

void VectorGraphics::lineTo (float x, float y)
{
    path.lineTo (toDevice (x, y));
}

void VectorGraphics::quadTo (float cx, float cy, float x, float y)
{
    path.quadraticTo (toDevice (cx, cy), toDevice (x, y));
}

void VectorGraphics::bezierTo (float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    path.cubicTo (toDevice (c1x, c1y), toDevice (c2x, c2y), toDevice (x, y));
}

void VectorGraphics::closePath()
{
    path.closeSubPath();
}

void VectorGraphics::rect (float x, float y, float width, float height)
{
    // The fixed corner order makes overlapping rectangles fill their union under non-zero winding;
    // if just one of them has a single negative side, it winds the other way and the overlap
    // becomes a hole.
    moveTo (x, y);
    lineTo (x, y + height);
    lineTo (x + width, y + height);
    lineTo (x + width, y);
    closePath();
}

//==============================================================================
void VectorGraphics::fillColour (juce::Colour colour)
{
    state().fill = juce::FillType (colour);
}

void VectorGraphics::strokeColour (juce::Colour colour)
{
    state().strokeFill = juce::FillType (colour);
}

void VectorGraphics::strokeWidth (float width)
{
    state().strokeWidth = juce::jmax (0.0f, width);
}

void VectorGraphics::fillPaint (const Paint& paint)
{
    state().fill = paint.fill.transformed (state().transform);
}

VectorGraphics::Paint VectorGraphics::linearGradient (float sx, float sy, float ex, float ey,
                                                      juce::Colour inner, juce::Colour outer) const
{
    return { juce::FillType (juce::ColourGradient (inner, sx, sy, outer, ex, ey, false)) };
}

VectorGraphics::Paint VectorGraphics::imagePattern (float ox, float oy, float ex, float ey, float angle,
                                                    int image, float alpha) const
{
    const auto found = images.find (image);
    // A zero extent would give a placement that cannot be inverted.
    if (found == images.end() || ex == 0.0f || ey == 0.0f)
        return { juce::FillType (juce::Colours::transparentBlack) };

    const auto& img = found->second;
    // Scaling maps image pixels to the wanted size: 64 pixels over an ex of 128 gives 2. Turning
    // before moving keeps the image's corner at (ox, oy).
    const auto placement = juce::AffineTransform::scale (ex / (float) img.getWidth(), ey / (float) img.getHeight())
                               .rotated (angle)
                               .translated (ox, oy);
    juce::FillType f (img, placement);
    f.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));
    return { f };
}

//==============================================================================
void VectorGraphics::fill()
{
    drawWithScissor (state().fill, path);
}

void VectorGraphics::stroke()
{
    // The width grows with the average scale of the transform.
    const auto& t = state().transform;
    // The path is already in device space, so the width must be scaled separately: scale (2, 4)
    // averages to 3, and a width of 1.5 becomes 4.5. Rotation alone leaves it unchanged.
    const auto scale = (std::hypot (t.mat00, t.mat01) + std::hypot (t.mat10, t.mat11)) * 0.5f;
    const auto width = state().strokeWidth * scale;
    if (width <= 0.0f || path.isEmpty())
        return;

    juce::Path outline;
    juce::PathStrokeType (width).createStrokedPath (outline, path);
    drawWithScissor (state().strokeFill, outline);
}

void VectorGraphics::drawWithScissor (const juce::FillType& f, const juce::Path& devicePath)
{
    if (target == nullptr || devicePath.isEmpty() || f.isInvisible())
        return;

    // Clips only ever narrow, so they are undone after each draw.
    target->saveState();

    for (const auto& s : state().scissors)
    {
        if (s.isRect)
        {
            const auto whole = s.rect.toNearestInt();
            // Whole-pixel edges can use a plain rectangle clip; an edge at 10.5 would be rounded
            // by it, so it goes through a path instead.
            if (whole.toFloat() == s.rect)
                target->clipToRectangle (whole);
            else
            {
                juce::Path p;
                p.addRectangle (s.rect);
                target->clipToPath (p, {});
            }
        }
        else
        {
            target->clipToPath (s.path, {});
        }
    }

    if (! target->isClipEmpty())
    {
        target->setFill (f);
        target->fillPath (devicePath, {});
    }

    target->restoreState();
}

//==============================================================================
int VectorGraphics::createImageRGBA (int width, int height, const juce::uint8* data)
{
    if (width <= 0 || height <= 0 || data == nullptr)
        return 0;

    // The pixels are not cleared, as the loop writes each one.
    juce::Image img (juce::Image::ARGB, width, height, false);
    {
        juce::Image::BitmapData pixels (img, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            const auto* src = data + (size_t) y * (size_t) width * 4;
            for (int x = 0; x < width; ++x, src += 4)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->setARGB (src[3], src[0], src[1], src[2]);
        }
    }

    // Ids are not reused, so a deleted image's id finds nothing in imagePattern.
    const auto id = nextImage++;
    images.emplace (id, std::move (img));
    return id;
}

void VectorGraphics::deleteImage (int image)
{
    images.erase (image);
}
} // namespace kvb
