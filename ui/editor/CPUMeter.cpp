/*
 * Records the processor's load in two ring buffers and draws them in a pop-up. An inner timer
 * writes the recent ring every 500 ms; the meter's own timer copies the newest recent entry into
 * the long ring every 1000 ms and refreshes the button text. The write counters only grow, and a
 * mask turns them into ring indices. Opening the pop-up points the two sample callbacks at its
 * graphs, and closing it puts empty functions back. One lock guards the rings and counters.
 */
#include "ui/editor/CPUMeter.h"
#include "core/PluginProcessor.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

namespace cmn
{
// A separate timer object, since the meter's own juce::Timer base has a single interval and
// already serves the long history.
struct CPUMeter::UpdateTimer : public juce::Timer
{
    explicit UpdateTimer (CPUMeter& m) : meter (m) {}
    void timerCallback() override { meter.takeRecentSample(); }
    CPUMeter& meter;
};

CPUMeter::CPUMeter (juce::AudioProcessorEditor& e)
    : StatusBarButton (e, {}),
      updateTimer (std::make_unique<UpdateTimer> (*this))
{
    setIconGlyph ("Q");
    setTooltip ("CPU usage");
    updateTimer->startTimer (500);
    startTimer (1000);
}

CPUMeter::~CPUMeter()
{
    // Both timers stop before the callbacks are cleared, because the sample functions call them
    // without a check and a null std::function throws.
    stopTimer();
    updateTimer.reset();
    const juce::ScopedLock sl (lock);
    onRecentSample = nullptr;
    onLongSample = nullptr;
}

float CPUMeter::currentLoad() const
{
    auto* common = dynamic_cast<PluginProcessor*> (&editor.processor);
    const auto load = common != nullptr ? (float) common->getLoadMeasurer().getLoadAsProportion() : 0.0f;
    // The finite check is needed because jlimit would let a NaN through: its comparisons with NaN
    // are all false.
    return std::isfinite (load) ? juce::jlimit (0.0f, 1.0f, load) : 0.0f;
}

juce::String CPUMeter::textFor (float percent)
{
    return juce::String (juce::roundToInt (percent)) + "%";
}

void CPUMeter::takeRecentSample()
{
    const auto p = currentLoad();
    const juce::ScopedLock sl (lock);
    // The mask works as a modulo because the size is a power of two: count 256 gives 256 & 255 = 0
    // and replaces the oldest entry.
    recentRing[(size_t) (recentCount & (recentSize - 1))] = p * 100.0f;
    ++recentCount;
    onRecentSample (recentCount - 1);
}

void CPUMeter::takeLongSample()
{
    const juce::ScopedLock sl (lock);
    // The getter takes the lock again, which works because juce::CriticalSection is re-entrant.
    // Before the first recent sample the position is -1 and reads 0.
    const auto x = getRecentEntry ((juce::int64) recentCount - 1);
    longRing[(size_t) (longCount & (longSize - 1))] = x;
    ++longCount;
    onLongSample (longCount - 1);
    setText (textFor (x));
}

juce::uint64 CPUMeter::getRecentCount() const
{
    const juce::ScopedLock sl (lock);
    return recentCount;
}

juce::uint64 CPUMeter::getLongCount() const
{
    const juce::ScopedLock sl (lock);
    return longCount;
}

float CPUMeter::getRecentEntry (juce::int64 position) const
{
    const juce::ScopedLock sl (lock);
    // Just the last 256 writes can be read back: after 300 writes, position 10 lands on the slot
    // that now holds position 266.
    return position < 0 ? 0.0f : recentRing[(size_t) ((juce::uint64) position & (recentSize - 1))];
}

float CPUMeter::getLongEntry (juce::int64 position) const
{
    const juce::ScopedLock sl (lock);
    return position < 0 ? 0.0f : longRing[(size_t) ((juce::uint64) position & (longSize - 1))];
}

std::unique_ptr<juce::Component> CPUMeter::createPopupComponent()
{
    auto panel = std::make_unique<CPUMeterPopup> (*this);
    auto* recentGraph = &panel->getRecentGraph();
    auto* longGraph = &panel->getLongGraph();

    {
        const juce::ScopedLock sl (lock);
        onRecentSample = [recentGraph] (juce::uint64) { recentGraph->repaint(); };
        onLongSample = [longGraph] (juce::uint64) { longGraph->repaint(); };
    }

    // The pop-up calls this first in its destructor, so the meter never reaches a gone pop-up.
    panel->onClose = [safe = juce::Component::SafePointer<CPUMeter> (this)] {
        if (auto* meter = safe.getComponent())
        {
            {
                const juce::ScopedLock sl (meter->lock);
                // Empty functions rather than nullptr, since the sample functions call these
                // unchecked.
                meter->onRecentSample = [] (juce::uint64) {};
                meter->onLongSample = [] (juce::uint64) {};
            }
            meter->repaint();
        }
    };
    return panel;
}

//==============================================================================
CPUMeter::CPUHistoryGraph::CPUHistoryGraph (const CPUMeter& m, bool isRecent, int points)
    : meter (m), recent (isRecent), numPoints (juce::jmax (1, points))
{
}

void CPUMeter::CPUHistoryGraph::resized()
{
    plot = { 6, 6, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 12) };
    background.clear();
    background.addRoundedRectangle (plot.toFloat(), 3.75f);
}

std::vector<float> CPUMeter::CPUHistoryGraph::collectValues() const
{
    // The N entries before the newest one, which is drawn from the next sample on.
    const auto count = (juce::int64) (recent ? meter.getRecentCount() : meter.getLongCount());
    std::vector<float> values ((size_t) numPoints);
    for (int i = 0; i < numPoints; ++i)
    {
        // With 500 writes and 200 points this runs from position 299 to 498, leaving out 499.
        // Early on the positions are negative and read 0, so the graph starts flat and fills from
        // the right.
        const auto position = count - 1 - numPoints + i;
        values[(size_t) i] = recent ? meter.getRecentEntry (position) : meter.getLongEntry (position);
    }
    return values;
}

void CPUMeter::CPUHistoryGraph::paint (juce::Graphics& g)
{
    g.reduceClipRegion (background);
    g.setColour (findColour ((int) ThemeColourId::levelMeterTrack));
    g.fillRect (plot);

    const auto x = (float) plot.getX(), y = (float) plot.getY(), w = (float) plot.getWidth(), h = (float) plot.getHeight();
    const auto values = collectValues();

    // The outline starts and ends on the bottom edge so that it can be filled. Value i sits at (i
    // + 1) / numPoints of the width, which puts the last one on the right edge; 50 percent reaches
    // half the height.
    juce::Path path;
    path.startNewSubPath (x, y + h);
    for (size_t i = 0; i < values.size(); ++i)
        path.lineTo (x + (float) (i + 1) * w / (float) numPoints, y + h - h * values[i] * 0.01f);
    path.lineTo (x + w, y + h);
    path.lineTo (x, y + h);
    path.closeSubPath();

    const auto colour = findColour ((int) ThemeColourId::levelMeterActive);
    g.setColour (colour.withAlpha (0.3f));
    g.fillPath (path);
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//==============================================================================
CPUMeter::CPUMeterPopup::CPUMeterPopup (const CPUMeter& meter)
    : recentGraph (meter, true, 200), longGraph (meter, false, 300)
{
    const auto font = Fonts::getSharedInstance()->getFont (1);
    for (auto* label : { &recentLabel, &longLabel })
    {
        label->setFont (font);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }
    recentLabel.setText ("CPU usage recent", juce::dontSendNotification);
    longLabel.setText ("CPU usage last 5 minutes", juce::dontSendNotification);
    addAndMakeVisible (recentGraph);
    addAndMakeVisible (longGraph);
    // Less the graphs' 6 px margins, 212 leaves a 200 px plot, one pixel per recent point.
    setSize (212, 150);
}

CPUMeter::CPUMeterPopup::~CPUMeterPopup()
{
    if (onClose != nullptr)
        onClose();
}

void CPUMeter::CPUMeterPopup::resized()
{
    const auto w = getWidth();
    recentLabel.setBounds (0, 6, w, 20);
    recentGraph.setBounds (0, recentLabel.getBottom(), w, 50);
    longLabel.setBounds (0, recentGraph.getBottom(), w, 20);
    longGraph.setBounds (0, longLabel.getBottom(), w, 50);
}
} // namespace cmn
