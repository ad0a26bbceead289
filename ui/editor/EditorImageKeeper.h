#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <tuple>

namespace cmn
{
class ControlImageStrip;
class PluginProcessor;

/** The images an editor decodes and resizes, kept with its processor for the editors opened
    after it: panel artwork decoded once, resized copies of it per size, and the controls' film
    strips held in the strip cache. Reopening an editor then neither decodes nor resamples.
    Message thread only. */
class EditorImageKeeper
{
public:
    ~EditorImageKeeper();

    /** The keeper of the processor's editors, made on first use. */
    static EditorImageKeeper& of (PluginProcessor& processor);

    /** The image of a resource id, decoded on first use; a null image for an id without one. */
    juce::Image getArtwork (int resourceId);
    /** A high-quality copy of the image at exactly width x height, made once per image and size
        (the two sizes used last are kept for each image); null for a null image or a size below 1. */
    juce::Image getResized (const juce::Image& source, int width, int height);
    /** Keeps the film strip of the id decoded while the keeper lives. */
    void keepStrip (int resourceId);

private:
    struct Copy
    {
        juce::Image source, copy;
        juce::uint32 lastUse = 0;
    };

    std::map<int, juce::Image> artwork;
    std::map<std::tuple<const void*, int, int>, Copy> copies;
    std::map<int, std::unique_ptr<ControlImageStrip>> strips;
    juce::uint32 useCounter = 0;
};
} // namespace cmn
