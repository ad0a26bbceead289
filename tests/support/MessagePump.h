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
/** How long a wait for an event may take before the test gives up: generous, since a wait
    returns at its event and a test may run on two busy cores (a thread can then wait 90 ms
    and more before it runs). */
constexpr int waitTimeoutMs = 20000;

/** Dispatches messages, timers and async updates on the calling (message) thread until
    the condition holds or the time runs out; returns the condition's last value. The condition
    must be false until the awaited event has happened. */
inline bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs = waitTimeoutMs)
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

/** Dispatches every message already posted to the calling (message) thread, and those they
    post in turn, until none is pending: what a click, an async update or a callAsync started
    has then run. Returns false when the queue never emptied within the generous time limit. */
inline bool dispatchPendingMessages (int timeoutMs = waitTimeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
    return true;
}

/** Runs the message loop until every timer started before this call with at most the given
    interval has fired once (see TimerCall: timers fire in order of their due time). */
inline bool runMessageLoopPastTimers (int intervalMs, int timeoutMs = waitTimeoutMs);

/** Dispatches messages until a timer of the given interval, started now, has fired: at least
    that long, and past every message posted and every timer due before it, however late a busy
    machine lets the loop run (messages and timer calls are served in order). */
inline void runMessageLoopFor (int milliseconds);

/** Runs a function on the message thread after a delay, once or at every interval, until it is
    destroyed. The framework's timers share one thread that counts their delays down together and
    calls the due ones in order, so timers order events whatever the load: of two started one
    after the other the shorter fires first, and one with a shorter interval runs between any two
    calls of a longer one, however late the message loop serves them. */
class TimerCall : private juce::Timer
{
public:
    enum class Repeat { no, yes };

    TimerCall (int intervalMs, Repeat repeatToUse, std::function<void()> functionToCall)
        : function (std::move (functionToCall)), repeat (repeatToUse)
    {
        startTimer (intervalMs);
    }

    ~TimerCall() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (repeat == Repeat::no)
            stopTimer();
        function();
    }

    std::function<void()> function;
    const Repeat repeat;
};

inline void runMessageLoopFor (int milliseconds)
{
    bool fired = false;
    const TimerCall after (milliseconds, TimerCall::Repeat::no, [&fired] { fired = true; });
    runMessageLoopUntil ([&fired] { return fired; });
}

inline bool runMessageLoopPastTimers (int intervalMs, int timeoutMs)
{
    bool fired = false;
    const TimerCall after (intervalMs, TimerCall::Repeat::no, [&fired] { fired = true; });
    return runMessageLoopUntil ([&fired] { return fired; }, timeoutMs) && dispatchPendingMessages (timeoutMs);
}
} // namespace kztest
