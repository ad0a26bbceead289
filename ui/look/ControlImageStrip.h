#pragma once

#include "ui/look/ImageStrip.h"

#include <memory>
#include <vector>

namespace cmn
{
/** The film strip of one parameter control, with the control's place on its panel as
    fractions of the panel's size. Made by a control panel and owned by the control. */
class ControlImageStrip
{
public:
    /** Loads the strip of a product resource (stored raw); a negative or unusable id gives an
        empty holder. The frame area covers the whole frame. */
    explicit ControlImageStrip (int resourceId);

    /** As above, with the control's relative rectangle (fractions of the parent panel's width
        and height) and the frame area in frame pixels. */
    ControlImageStrip (int resourceId, double x, double y, double width, double height,
                       juce::Rectangle<int> frameArea);

    /** Holds a strip decoded elsewhere (image bytes that are not an embedded resource); a strip
        without an image gives an empty holder. The frame area covers the whole frame. */
    explicit ControlImageStrip (std::unique_ptr<ImageStrip> strip);

    virtual ~ControlImageStrip();

    /** Frames of the current strip; 0 when there is none or it has no image. */
    int getNumFrames() const;

    /** Draws one frame fitted (centred, aspect kept) into the area; nothing for an index that
        is not below the frame count. The context's opacity applies. */
    void drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<int> area) const;

    /** The control's place as fractions of its panel's size. */
    juce::Rectangle<double> getRelativeBounds() const noexcept { return relativeBounds; }
    void setRelativeBounds (juce::Rectangle<double> bounds) noexcept { relativeBounds = bounds; }

    /** The control's place on a panel of the given size: the smallest integer rectangle that
        contains the relative rectangle. */
    juce::Rectangle<int> getBoundsInPanel (int panelWidth, int panelHeight) const;

    /** The frame area in frame pixels. */
    juce::Rectangle<int> getFrameArea() const noexcept { return frameArea; }
    void setFrameArea (juce::Rectangle<int> area) noexcept { frameArea = area; }

    /** The current strip, or nullptr when the holder is empty. */
    const ImageStrip* getCurrentStrip() const;

private:
    void adopt (std::unique_ptr<ImageStrip> strip);

    int stripCount = 0;
    int currentStrip = 0;
    std::vector<std::unique_ptr<ImageStrip>> strips;
    juce::Rectangle<double> relativeBounds;
    juce::Rectangle<int> frameArea;

    JUCE_DECLARE_NON_COPYABLE (ControlImageStrip)
};

/** A place given as fractions of a panel's width and height on a panel of that size: the
    smallest integer rectangle that contains it (left and top rounded down, right and bottom
    up), clamped to the int range. */
juce::Rectangle<int> placeRelative (juce::Rectangle<double> relative, int panelWidth, int panelHeight);
} // namespace cmn
