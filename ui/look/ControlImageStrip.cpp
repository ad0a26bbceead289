/*
 * Places a control's film strip in its panel and draws single frames of it. The constructors pass
 * a strip to adopt, which keeps it only if it has an image; otherwise the object stays empty,
 * reports zero frames and draws nothing. An adopted strip is released to ImageStripCache by the
 * destructor, a rejected one at once.
 */
#include "ui/look/ControlImageStrip.h"

#include "ui/look/BinResManager.h"

#include <cmath>
#include <limits>

namespace cmn
{
ControlImageStrip::ControlImageStrip (int resourceId)
{
    if (resourceId < 0)
        return;

    adopt (std::make_unique<ImageStrip> (resourceId, BinResManager::getDataPointer (resourceId),
                                         BinResManager::getStoredSize (resourceId)));
}

ControlImageStrip::ControlImageStrip (std::unique_ptr<ImageStrip> strip)
{
    if (strip != nullptr)
        adopt (std::move (strip));
}

void ControlImageStrip::adopt (std::unique_ptr<ImageStrip> strip)
{
    if (! strip->hasImage())
    {
        // The destructor releases only strips in the list, so a rejected one has to be released
        // here.
        ImageStripCache::release (strip->getResourceId());
        return;
    }

    frameArea = { 0, 0, strip->getFrameWidth(), strip->getFrameHeight() };
    strips.push_back (std::move (strip));
    stripCount = 1;
}

ControlImageStrip::ControlImageStrip (int resourceId, double x, double y, double width, double height,
                                      juce::Rectangle<int> area)
    : ControlImageStrip (resourceId)
{
    relativeBounds = { x, y, width, height };
    // The delegated constructor has already set frameArea to the whole frame; the caller's area
    // replaces it and must therefore be assigned afterwards.
    frameArea = area;
}

ControlImageStrip::~ControlImageStrip()
{
    for (auto& strip : strips)
        ImageStripCache::release (strip->getResourceId());
}

const ImageStrip* ControlImageStrip::getCurrentStrip() const
{
    if (stripCount == 0 || currentStrip < 0 || currentStrip >= (int) strips.size())
        return nullptr;

    return strips[(size_t) currentStrip].get();
}

int ControlImageStrip::getNumFrames() const
{
    const auto* strip = getCurrentStrip();
    return strip != nullptr ? strip->getNumFrames() : 0;
}

juce::Rectangle<int> ControlImageStrip::getBoundsInPanel (int panelWidth, int panelHeight) const
{
    return placeRelative (relativeBounds, panelWidth, panelHeight);
}

// Rounding outwards keeps the fractional area fully covered. With x 0.25 and width 0.5 in a panel
// 101 wide, left is floor (25.25) = 25 and right is ceil (75.75) = 76, so the width is 51.
juce::Rectangle<int> placeRelative (juce::Rectangle<double> relative, int panelWidth, int panelHeight)
{
    // Left and top round down, right and bottom up; what lies beyond the int range clamps to it.
    const auto clampToInt = [] (double v)
    {
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
    };
    const auto left = std::floor (relative.getX() * panelWidth);
    const auto top = std::floor (relative.getY() * panelHeight);
    const auto right = std::ceil ((relative.getX() + relative.getWidth()) * panelWidth);
    const auto bottom = std::ceil ((relative.getY() + relative.getHeight()) * panelHeight);
    const auto x = clampToInt (left), y = clampToInt (top);
    // The size is measured from the rounded left and top, so the right and bottom edges land where
    // they were rounded to.
    return { x, y, clampToInt (right - x), clampToInt (bottom - y) };
}

void ControlImageStrip::drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<int> area) const
{
    const auto* strip = getCurrentStrip();

    // A frame index out of range draws nothing, including the -1 that a caller may get from an
    // empty strip.
    if (strip == nullptr || frameIndex < 0 || frameIndex >= strip->getNumFrames())
        return;

    const auto fw = strip->getFrameWidth();
    const auto fh = strip->getFrameHeight();
    // Frames are stacked downwards in a column strip and side by side otherwise: frame 1 of a
    // 51-pixel column starts at (0, 51).
    const auto source = strip->isColumn() ? juce::Rectangle<int> (0, frameIndex * fh, fw, fh)
                                          : juce::Rectangle<int> (frameIndex * fw, 0, fw, fh);

    const juce::Rectangle<float> frameRect (0.0f, 0.0f, (float) fw, (float) fh);
    // The frame keeps its proportions and is centred: 140 by 140 in an area of 200 by 100 is
    // scaled to 100 by 100, with 50 pixels free on each side.
    auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit (frameRect, area.toFloat());
    const auto fitted = frameRect.transformedBy (transform);

    // The frame area picks the part of the frame that fills the fitted rectangle.
    const auto sx = (float) frameArea.getWidth() / (float) fw;
    const auto sy = (float) frameArea.getHeight() / (float) fh;
    transform.mat00 *= sx;
    transform.mat01 *= sx;
    transform.mat02 += (float) frameArea.getX() * fitted.getWidth() / (float) fw;
    transform.mat10 *= sy;
    transform.mat11 *= sy;
    transform.mat12 += (float) frameArea.getY() * fitted.getHeight() / (float) fh;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (! g.isClipEmpty())
        g.drawImageTransformed (strip->getImage().getClippedImage (source), transform, false);
}
} // namespace cmn
