#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace kvb
{
/** Calls a function once, after a delay, on the message thread; destroying it first cancels the
    call. Unlike juce::Timer::callAfterDelay, whose pending call is never freed when the program
    or plug-in ends before it fires, nothing outlives the owner. Message thread. */
class DelayedCall final : private juce::Timer
{
public:
    DelayedCall() = default;
    ~DelayedCall() override { stopTimer(); }

    /** Replaces a call still waiting. */
    void callAfter (int milliseconds, std::function<void()> function)
    {
        pending = std::move (function);
        startTimer (milliseconds);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        if (auto function = std::exchange (pending, nullptr))
            function();
    }

    std::function<void()> pending;

    JUCE_DECLARE_NON_COPYABLE (DelayedCall)
};
} // namespace kvb
