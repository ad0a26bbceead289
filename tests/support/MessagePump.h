#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace juce
{
// The framework's own dispatcher (Linux); nested loops are compiled out of the product.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kztest
{
/** Dispatches messages, timers and async updates on the calling (message) thread until
    the condition holds or the time runs out; returns the condition's last value. */
inline bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return condition();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Dispatches messages for the given time. */
inline void runMessageLoopFor (int milliseconds)
{
    runMessageLoopUntil ([] { return false; }, milliseconds);
}
} // namespace kztest
