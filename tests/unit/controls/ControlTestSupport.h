#pragma once

#include "unit/look/LookTestSupport.h"
#include "unit/look/PngTestData.h"
#include "ui/look/ControlImageStrip.h"
#include "ui/look/ImageStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Shared pieces of the control tests: film strips with one known colour per frame, a plug-in
// editor to put controls in, and pixel helpers on top of the look tests' own.
namespace kztest
{
/** A colour of its own for each frame index (up to 105 and beyond), fully opaque. */
inline juce::Colour frameColour (int frame)
{
    return juce::Colour ((juce::uint8) (frame * 2), (juce::uint8) (255 - frame * 2), (juce::uint8) ((frame * 37) % 256));
}

/** A strip of solid frames stacked in a column, each filled with its frameColour, under a cache
    id of its own (not an embedded resource). */
inline std::unique_ptr<cmn::ControlImageStrip> makeColourStrip (int numFrames, int frameSize, int cacheId,
                                                                std::function<juce::Colour (int)> colourOf = frameColour)
{
    juce::Image image (juce::Image::ARGB, frameSize, frameSize * numFrames, true);

    for (int i = 0; i < numFrames; ++i)
        image.clear ({ 0, i * frameSize, frameSize, frameSize }, colourOf (i));

    const auto size = std::to_string (frameSize);
    const auto png = pngWithChunks (image, { textChunk ("frame_w=" + size), textChunk ("frame_h=" + size) });
    return std::make_unique<cmn::ControlImageStrip> (std::make_unique<cmn::ImageStrip> (cacheId, png.data(), (int) png.size()));
}

/** A plug-in editor that only hosts the controls of a test. */
class StandInEditor : public juce::AudioProcessorEditor
{
public:
    explicit StandInEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (400, 300); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** Paints a component (and its children) into a new image of its size. */
inline juce::Image paintComponent (juce::Component& component)
{
    return paintImage (juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

/** The highest alpha of any pixel in an area of an image. */
inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());

    return most;
}
} // namespace kztest
