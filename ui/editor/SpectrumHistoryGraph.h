#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** One line of a spectrum grid: its subdivision depth, its value (dB or Hz), its position in
    the component (y for dB, x for Hz), its label and its opacity. */
struct SpectrumGridLine
{
    int depth = 0;
    float value = 0.0f;
    float position = 0.0f;
    juce::String label;
    float alpha = 1.0f;
};

/** A curve of a value over time that scrolls to the right: the newest value sits at the left
    edge, older ones further right at a fixed number of pixels per second, one entry per pixel
    column. Updated from the drawing thread, resized from the message thread. */
class SpectrumHistoryGraph
{
public:
    /** Gives the current value: a gain, placed like the spectrum's levels. */
    using ValueSource = std::function<float()>;

    SpectrumHistoryGraph (ValueSource source, int updateIntervalMs = 40, float pixelsPerSecond = 40.0f,
                          float cornerRadius = 0.0f);

    /** Places the graph in the plot with its level range (bottom and top dB, and the level that
        counts as silence); the history grows to the new width repeating its oldest entry, and
        the path is cleared. */
    void setBounds (juce::Rectangle<float> plot, float bottomDb, float topDb, float lowestDb);

    /** Takes a new value when the interval has passed (the first call only starts the clock)
        and returns a copy of the path, empty while there is nothing to show. */
    juce::Path update (double nowSeconds);

    /** The vertical position of a gain in a plot: the dB value (not below lowestDb) between
        topDb at the plot's top and bottomDb at its bottom. */
    static float yForGain (float gain, juce::Rectangle<float> plot, float bottomDb, float topDb, float lowestDb) noexcept;

    int getNumEntries() const;

private:
    struct Entry
    {
        double time = 0.0;
        float value = 0.0f;
    };

    void rebuildPath (double now);

    ValueSource source;
    const int intervalMs;
    const float pixelsPerSecond;
    const float cornerRadius;

    juce::CriticalSection lock;
    std::vector<Entry> history; // newest first
    juce::Rectangle<float> bounds;
    float bottomDb = -60.0f, topDb = 0.0f, lowestDb = -100.0f;
    double lastUpdate = -1.0;
    juce::Path path;
};
