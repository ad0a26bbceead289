#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <functional>
#include <thread>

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

namespace detail
{
inline bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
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

inline void failAlreadyHeld (const char* file, int line)
{
    ADD_FAILURE_AT (file, line) << "the condition of this wait held before its event: the wait shows nothing";
}
} // namespace detail

/** Dispatches messages, timers and async updates on the calling (message) thread until
    the condition holds or the time runs out; returns the condition's last value. The condition
    must be false until the awaited event has happened: one that holds when the wait begins
    fails the test at the caller's line. For an event that another thread
    may complete before the wait begins, see Awaited; for a state the test needs, see
    runMessageLoopUntilReady. */
inline bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs = waitTimeoutMs,
                                 const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (condition())
    {
        detail::failAlreadyHeld (file, line);
        return true;
    }
    return detail::dispatchUntil (condition, timeoutMs);
}

/** Dispatches messages on the calling (message) thread until a state the test needs before it
    goes on holds (a window shown, an animation over), which it may already; returns the
    condition's last value. Not for an event the test checks: see runMessageLoopUntil and Awaited. */
inline bool runMessageLoopUntilReady (std::function<bool()> condition, int timeoutMs = waitTimeoutMs)
{
    return detail::dispatchUntil (condition, timeoutMs);
}

/** Makes an attempt (that causes an event and says whether it took effect) again and again,
    dispatching messages, until one succeeds or the time runs out; returns whether one did. For a
    step another window of the test's X server can spoil for a moment, as a focus change. */
inline bool retryUntilDone (std::function<bool()> attempt, int timeoutMs = waitTimeoutMs)
{
    return detail::dispatchUntil (attempt, timeoutMs);
}

/** The condition of an event that another thread may complete before the message loop next
    runs (a thread of the test's, a server, a child process). Made before the event starts, it
    checks that the condition is false then (failing the test at the caller's line otherwise);
    its wait may find the condition already true. */
class Awaited
{
public:
    explicit Awaited (std::function<bool()> conditionToAwait,
                      const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : condition (std::move (conditionToAwait))
    {
        if (condition())
            detail::failAlreadyHeld (file, line);
    }

    /** Dispatches messages on the calling (message) thread until the condition holds or the
        time runs out; returns the condition's last value. */
    bool runMessageLoopUntilTrue (int timeoutMs = waitTimeoutMs) const { return detail::dispatchUntil (condition, timeoutMs); }

private:
    std::function<bool()> condition;
};

/** Waits on the calling thread without dispatching messages (on the message thread: holding
    it) until the condition holds or the generous time runs out; returns the condition's last value. */
inline bool spinUntil (const std::function<bool()>& condition, int timeoutMs = waitTimeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return condition();
        // A short sleep, not a spin: on two busy cores the awaited threads need the time.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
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
    detail::dispatchUntil ([&fired] { return fired; }, waitTimeoutMs);
}

inline bool runMessageLoopPastTimers (int intervalMs, int timeoutMs)
{
    bool fired = false;
    const TimerCall after (intervalMs, TimerCall::Repeat::no, [&fired] { fired = true; });
    return detail::dispatchUntil ([&fired] { return fired; }, timeoutMs) && dispatchPendingMessages (timeoutMs);
}
} // namespace kztest
