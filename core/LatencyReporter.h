#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>

namespace cmn
{
/** Tells the framework the processor's latency, one report at a time, each with the latency
    current when it is made.

    Within a host's call that must leave the latency known when it returns (its prepare), the
    report is made on the host's thread. Any other report is made from a thread of the
    reporter's own while it holds the message thread's lock, never on the plug-in's message
    thread itself: there the framework calls the host back at once, and a host may hold a lock
    across its prepare that such a call waits for, while the prepare would wait for the report. */
class LatencyReporter : private juce::Thread
{
public:
    /** currentLatency gives the latency in samples a report from the reporter's thread makes
        known; it is asked within the order, so no older value can follow a newer one. */
    LatencyReporter (juce::AudioProcessor& processor, std::function<int()> currentLatency);
    /** Waits for a report under way; one not begun is dropped. */
    ~LatencyReporter() override;

    /** Marks the calling thread, while it lives, as inside a host's call whose latency reports
        are made before the call returns. */
    class HostCall
    {
    public:
        explicit HostCall (LatencyReporter& reporter) noexcept;
        ~HostCall();

    private:
        LatencyReporter& owner;
        juce::Thread::ThreadID previous;

        JUCE_DECLARE_NON_COPYABLE (HostCall)
    };

    /** Inside a HostCall on this thread, makes the latency known now; elsewhere asks the
        reporter's thread for a report of the latency current then. Not for the audio thread. */
    void report (int latency);

private:
    void run() override;
    void tell (int latency);

    juce::AudioProcessor& processor;
    std::function<int()> currentLatency;
    juce::CriticalSection order; // held across each call into the framework's latency
    juce::CriticalSection threadLock;
    bool ending = false;         // under threadLock: no thread starts any more
    std::atomic<bool> pending { false };
    std::atomic<juce::Thread::ThreadID> hostCallThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (LatencyReporter)
};
} // namespace cmn
