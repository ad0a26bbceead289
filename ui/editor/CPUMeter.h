#pragma once

#include "ui/controls/StatusBarButton.h"

#include <array>

namespace cmn
{
/** The editor's CPU display: a status-bar button with the processor's current load in percent,
    sampled twice a second into a recent history (256 entries, 128 s) and once a second into a
    long one (512 entries); a click opens both histories as graphs. */
class CPUMeter : public StatusBarButton,
                 private juce::Timer
{
public:
    static constexpr int recentSize = 256;
    static constexpr int longSize = 512;

    /** A graph of the last N entries of a history ring before its newest one. */
    class CPUHistoryGraph : public juce::Component
    {
    public:
        CPUHistoryGraph (const CPUMeter& meter, bool recent, int numPoints);

        juce::Rectangle<int> getPlotArea() const noexcept { return plot; }
        /** The entries drawn, oldest first. */
        std::vector<float> collectValues() const;

        void resized() override;
        void paint (juce::Graphics&) override;

    private:
        const CPUMeter& meter;
        const bool recent;
        const int numPoints;
        juce::Rectangle<int> plot;
        juce::Path background;
    };

    /** The pop-up: "CPU usage recent" over 200 points, "CPU usage last 5 minutes" over 300. */
    class CPUMeterPopup : public juce::Component
    {
    public:
        explicit CPUMeterPopup (const CPUMeter& meter);
        /** Calls the close callback first. */
        ~CPUMeterPopup() override;

        std::function<void()> onClose = [] {};

        CPUHistoryGraph& getRecentGraph() noexcept { return recentGraph; }
        CPUHistoryGraph& getLongGraph() noexcept { return longGraph; }

        void resized() override;

    private:
        juce::Label recentLabel, longLabel;
        CPUHistoryGraph recentGraph, longGraph;
    };

    explicit CPUMeter (juce::AudioProcessorEditor& editor);
    ~CPUMeter() override;

    std::unique_ptr<juce::Component> createPopupComponent() override;

    /** The 500 ms work: the processor's load, clamped to 0..1, times 100 into the recent ring. */
    void takeRecentSample();
    /** The 1000 ms work: the newest recent entry into the long ring and the button text. */
    void takeLongSample();

    /** Called after each write with the counter value of that write. */
    std::function<void (juce::uint64)> onRecentSample = [] (juce::uint64) {};
    std::function<void (juce::uint64)> onLongSample = [] (juce::uint64) {};

    juce::uint64 getRecentCount() const;
    juce::uint64 getLongCount() const;
    /** The entry written at a position of the write sequence (any position; before the first
        write it reads the zero fill). */
    float getRecentEntry (juce::int64 position) const;
    float getLongEntry (juce::int64 position) const;

    /** The text for a percentage: the nearest integer followed by "%". */
    static juce::String textFor (float percent);

private:
    struct UpdateTimer;
    void timerCallback() override { takeLongSample(); }
    float currentLoad() const;

    mutable juce::CriticalSection lock;
    std::array<float, recentSize> recentRing {};
    std::array<float, longSize> longRing {};
    juce::uint64 recentCount = 0, longCount = 0;
    std::unique_ptr<juce::Timer> updateTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPUMeter)
};
} // namespace cmn
