#include "core/LatencyReporter.h"

namespace cmn
{
LatencyReporter::LatencyReporter (juce::AudioProcessor& p, std::function<int()> latencyNow)
    : juce::Thread ("Latency reporter"), processor (p), currentLatency (std::move (latencyNow))
{
}

LatencyReporter::~LatencyReporter()
{
    {
        const juce::ScopedLock sl (threadLock);
        ending = true;
    }
    // Also ends a wait for the message thread's lock.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

LatencyReporter::HostCall::HostCall (LatencyReporter& reporter) noexcept
    : owner (reporter), previous (reporter.hostCallThread.exchange (juce::Thread::getCurrentThreadId()))
{
}

LatencyReporter::HostCall::~HostCall()
{
    owner.hostCallThread.store (previous);
}

void LatencyReporter::report (int latency)
{
    if (hostCallThread.load() == juce::Thread::getCurrentThreadId())
    {
        const juce::ScopedLock sl (order);
        tell (latency);
        return;
    }

    pending.store (true);
    const juce::ScopedLock sl (threadLock);
    if (ending)
        return;
    if (! isThreadRunning())
        startThread();
    notify();
}

void LatencyReporter::tell (int latency)
{
    // The framework tells the host when the value changed.
    if (latency != processor.getLatencySamples())
        processor.setLatencySamples (latency);
}

void LatencyReporter::run()
{
    while (! threadShouldExit())
    {
        if (! pending.exchange (false))
        {
            wait (-1);
            continue;
        }

        // The message thread's lock orders the report with everything that thread does (its
        // calls into the framework read the latency too); the order, with a host's prepare.
        const juce::MessageManagerLock mml (this);
        if (! mml.lockWasGained())
            return;

        const juce::ScopedLock sl (order);
        tell (currentLatency());
    }
}
} // namespace cmn
