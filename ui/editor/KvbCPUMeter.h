#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvb
{
/** A smoothed load bar: a progress bar filling the component that follows a load proportion
    with separate rise and fall coefficients, linearly or (mode 1) averaged in the square. */
class CPUMeter : public juce::Component,
                 private juce::Timer
{
public:
    /** The source gives a proportion (clamped to 0..1); a coefficient near 1 follows slowly. */
    CPUMeter (std::function<double()> loadSource, int mode = 0, double riseCoefficient = 0.5,
              double fallCoefficient = 0.9, int intervalMs = 100);
    ~CPUMeter() override;

    /** One step of the smoothing; the timer's work. */
    void tick();
    /** What the bar shows, in whole percent (0.01 steps). */
    double getShownValue() const noexcept { return shown; }
    juce::ProgressBar& getProgressBar() noexcept { return bar; }

    void resized() override;
    void colourChanged() override;

private:
    void timerCallback() override { tick(); }

    std::function<double()> source;
    const int mode;
    const double rise, fall;
    double state = 0.0;
    double shown = 0.0;
    juce::ProgressBar bar { shown };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPUMeter)
};
} // namespace kvb
