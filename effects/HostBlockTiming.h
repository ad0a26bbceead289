#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>

namespace zbd
{
/** How a host runs a graph's blocks: which thread runs them, when the last one started and how
    late blocks came lately. A change made from another thread waits on it until the sound it
    asked to fade has faded. Inside a host's own state call it waits only until the host's next
    block is so late that the host holds its blocks back until the change is done (some hosts
    hold them across a state call: a lock of theirs, taken once a block has run); anywhere else
    blocks go on coming, late or not, and only a host that ran none for a good while has
    stopped. Either wait has an upper bound.

    The audio thread marks its blocks and notes their starts; it never waits or allocates here. */
class HostBlockTiming
{
public:
    /** The announced rate and most samples per block; resets what was learnt of the host's timing. */
    void prepare (double sampleRate, int blockSize) noexcept;

    /** Marks the calling thread, while it lives, as the one running a block, and as the thread
        of the last block afterwards. The framework runs one block of a processor at a time, on
        whichever thread the host picks. */
    class ScopedBlockMark
    {
    public:
        explicit ScopedBlockMark (HostBlockTiming& timing) noexcept;
        ~ScopedBlockMark();

    private:
        HostBlockTiming& owner;
        const juce::Thread::ThreadID self;

        JUCE_DECLARE_NON_COPYABLE (ScopedBlockMark)
    };

    /** Marks the calling thread, while it lives, as inside a host's own state call, across which
        the host may hold its blocks. */
    class ScopedHostStateCall
    {
    public:
        explicit ScopedHostStateCall (HostBlockTiming& timing) noexcept;
        ~ScopedHostStateCall();

    private:
        HostBlockTiming& owner;
        const juce::Thread::ThreadID self;

        JUCE_DECLARE_NON_COPYABLE (ScopedHostStateCall)
    };

    /** Notes that a block of this many samples starts now, while the quiet spells have reached
        this generation (a gap across a change says nothing of the host's timing). Audio thread. */
    void noteBlockStart (int numSamples, juce::uint32 quietGeneration) noexcept;

    /** True on the thread of the last block or the one inside a block now: such a thread would
        wait for itself. */
    bool isBlockThread() const noexcept;

    /** Waits until done() holds, or until the host's next block is overdue while no block runs
        (inside a host's state call) or no block came for a good while (anywhere else), or half a
        second has passed. Not on a thread that runs blocks. */
    void waitUntil (const std::function<bool()>& done) const;

private:
    double sampleRate = 48000.0;
    int blockSize = 512;
    // When the last block started and the host's cycle (the longer of the announced block and
    // the longest seen), in microseconds; how late past its cycle a block may still come, from
    // how late blocks came lately.
    std::atomic<juce::int64> lastBlockStartUs { 0 }, cycleUs { 0 }, lateMarginUs { 10000 };
    juce::int64 recentLateUs = 0;          // audio thread
    juce::uint32 generationAtLastBlock = 0; // audio thread
    // The thread of the last block, and the one inside a block now (none between blocks). No
    // thread-local: in a module loaded at run time, each new thread's first touch of one makes a
    // heap call.
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr }, blockThread { nullptr };
    // The thread inside a host's state call, if any.
    std::atomic<juce::Thread::ThreadID> hostStateCallThread { nullptr };
};
} // namespace zbd
