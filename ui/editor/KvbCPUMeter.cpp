/*
 * Polls a load source on a timer, smooths the reading and leaves it in shown, the variable the
 * progress bar holds a reference to and redraws from.
 */
#include "ui/editor/KvbCPUMeter.h"

namespace kvb
{
CPUMeter::CPUMeter (std::function<double()> loadSource, int m, double riseCoefficient, double fallCoefficient, int intervalMs)
    : source (std::move (loadSource)), mode (m), rise (riseCoefficient), fall (fallCoefficient)
{
    addAndMakeVisible (bar);
    startTimer (juce::jmax (1, intervalMs));
}

CPUMeter::~CPUMeter()
{
    stopTimer();
}

void CPUMeter::tick()
{
    auto v = source != nullptr ? source() : 0.0;
    // A NaN let through would stay in state for good, since each step mixes the old state in.
    v = std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;
    if (mode == 1)
        v *= v;

    // With fall at 0.9, a drop from 1 to 0 leaves 0.9 after one step and 0.81 after two.
    const auto k = v > state ? rise : fall;
    state = (state - v) * k + v;
    const auto value = mode == 1 ? std::sqrt (state) : state;
    shown = std::round (value * 100.0) / 100.0;
}

void CPUMeter::resized()
{
    bar.setBounds (getLocalBounds());
}

void CPUMeter::colourChanged()
{
    for (auto id : { juce::ProgressBar::backgroundColourId, juce::ProgressBar::foregroundColourId })
        if (isColourSpecified (id))
            bar.setColour (id, findColour (id));
}
} // namespace kvb
