/*
 * Samples a gain at timed intervals and turns the samples into a path that scrolls to the right.
 * setBounds makes room for one entry per pixel column, update shifts a new value in at the front,
 * and rebuildPath turns each entry's age into x and its gain into y. One lock guards the bounds,
 * history and path between the two threads, and it is also held while the value source is called.
 */
#include "ui/editor/SpectrumHistoryGraph.h"

SpectrumHistoryGraph::SpectrumHistoryGraph (ValueSource valueSource, int updateIntervalMs, float pps, float radius)
    : source (std::move (valueSource)), intervalMs (juce::jmax (1, updateIntervalMs)), pixelsPerSecond (pps), cornerRadius (radius)
{
}

float SpectrumHistoryGraph::yForGain (float gain, juce::Rectangle<float> plot, float bottom, float top, float lowest) noexcept
{
    auto d = gain > 0.0f ? 20.0f * std::log10 (gain) : lowest;
    d = juce::jmax (d, lowest);
    if (bottom == top)
        return plot.getY();
    // With top 12, bottom -60 and a plot 144 high, a gain of 1 is 0 dB and lands 24 pixels below
    // the plot's top.
    return (d - top) / (bottom - top) * plot.getHeight() + plot.getY();
}

void SpectrumHistoryGraph::setBounds (juce::Rectangle<float> plot, float bottom, float top, float lowest)
{
    const juce::ScopedLock sl (lock);
    bounds = plot;
    bottomDb = bottom;
    topDb = top;
    lowestDb = lowest;

    const auto columns = (size_t) juce::jmax (0, juce::roundToInt (plot.getWidth()));
    // The history only grows, so narrowing the plot and widening it again loses no samples.
    if (columns > history.size())
        history.resize (columns, history.empty() ? Entry{} : history.back());
    path.clear();
}

int SpectrumHistoryGraph::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return (int) history.size();
}

juce::Path SpectrumHistoryGraph::update (double now)
{
    const juce::ScopedLock sl (lock);

    if (lastUpdate < 0.0)
    {
        lastUpdate = now;
        return path;
    }

    if ((now - lastUpdate) * 1000.0 >= intervalMs)
    {
        lastUpdate = now;
        if (! history.empty())
        {
            std::rotate (history.rbegin(), history.rbegin() + 1, history.rend()); // oldest goes
            history.front() = { now, source != nullptr ? source() : 0.0f };
        }
        rebuildPath (now);
    }

    return path;
}

void SpectrumHistoryGraph::rebuildPath (double now)
{
    path.clear();
    if (bounds.isEmpty() || bottomDb == topDb)
        return;

    int lastColumn = std::numeric_limits<int>::min();
    bool started = false;
    for (const auto& e : history)
    {
        // A time of 0 marks a slot not filled yet, and the slots behind it are no newer.
        if (e.time == 0.0)
            break;
        const auto x = (float) (now - e.time) * pixelsPerSecond + bounds.getX();
        if (x > bounds.getRight())
            break;

        const auto column = (int) std::floor (x);
        // Entries sharing a column add one point, the newest; this also skips the copies made by
        // setBounds, which share one time.
        if (column == lastColumn)
            continue;

        const auto y = yForGain (e.value, bounds, bottomDb, topDb, lowestDb);
        if (started)
            path.lineTo (x, y);
        else
            path.startNewSubPath (x, y);
        started = true;
        lastColumn = column;
    }

    if (cornerRadius >= 1.0f && ! path.isEmpty())
        path = path.createPathWithRoundedCorners (cornerRadius);
}
