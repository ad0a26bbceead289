#include "effects/HostBlockTiming.h"
#include <chrono>
#include <cmath>
#include <thread>

namespace zbd
{
namespace
{
    // A change waits at most this long for the sound to fade out.
    constexpr juce::int64 maxQuietWaitUs = 500000;
    // How late, beyond one cycle after the last, a host's next block may start before a change
    // takes it that the host runs none until the change is done: twice as late as blocks came
    // lately, and some. A busy machine holds a host's audio thread back for milliseconds
    // between blocks that do come (a change made then clicks); a calm one lets a held host
    // wait less. Lateness is forgotten over time, not over blocks: a host that runs its blocks
    // back to back would forget it within milliseconds.
    constexpr juce::int64 minLateMarginUs = 4000, maxLateMarginUs = 20000, lateMemoryUs = 500000;
    // Outside a host's state call nobody holds the blocks: a host whose next block is this late
    // beyond its cycle has stopped (a change made while its blocks merely come late would land
    // under full sound, a click).
    constexpr juce::int64 stoppedAfterUs = 100000;

    juce::int64 nowUs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    juce::int64 lengthUs (int numSamples, double sampleRate)
    {
        return (juce::int64) std::ceil (1.0e6 * numSamples / sampleRate);
    }
}

void HostBlockTiming::prepare (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    cycleUs.store (lengthUs (blockSize, sampleRate));
    lastBlockStartUs.store (0);
    // Cautious until the host's blocks have shown how steadily they come.
    recentLateUs = 4000;
    lateMarginUs.store (2000 + 2 * recentLateUs);
}

//==============================================================================
HostBlockTiming::ScopedBlockMark::ScopedBlockMark (HostBlockTiming& timing) noexcept
    : owner (timing), self (juce::Thread::getCurrentThreadId())
{
    owner.audioThread.store (self);
    owner.blockThread.store (self);
}

HostBlockTiming::ScopedBlockMark::~ScopedBlockMark()
{
    // Only its own mark: a block that overlapped this one keeps its own.
    auto expected = self;
    owner.blockThread.compare_exchange_strong (expected, nullptr);
}

bool HostBlockTiming::isBlockThread() const noexcept
{
    // The thread of the last block, and the one inside a block now (a host may run them on a pool).
    const auto self = juce::Thread::getCurrentThreadId();
    return blockThread.load() == self || audioThread.load() == self;
}

HostBlockTiming::ScopedHostStateCall::ScopedHostStateCall (HostBlockTiming& timing) noexcept
    : owner (timing), self (juce::Thread::getCurrentThreadId())
{
    owner.hostStateCallThread.store (self);
}

HostBlockTiming::ScopedHostStateCall::~ScopedHostStateCall()
{
    auto expected = self;
    owner.hostStateCallThread.compare_exchange_strong (expected, nullptr);
}

//==============================================================================
void HostBlockTiming::noteBlockStart (int numSamples, juce::uint32 quietGeneration) noexcept
{
    const auto start = nowUs();
    const auto previous = lastBlockStartUs.load();

    // A gap across a change says nothing of the host's timing: it may have held its blocks.
    if (previous > 0 && quietGeneration == generationAtLastBlock)
    {
        const auto gap = start - previous;
        const auto late = juce::jmin (gap - cycleUs.load(), maxLateMarginUs);
        recentLateUs -= recentLateUs * juce::jmin (gap, lateMemoryUs) / lateMemoryUs;
        recentLateUs = juce::jmax (late, recentLateUs);
        lateMarginUs.store (juce::jlimit (minLateMarginUs, maxLateMarginUs, 2000 + 2 * recentLateUs));
    }
    generationAtLastBlock = quietGeneration;
    lastBlockStartUs.store (start);

    // A host whose blocks are longer than it announced runs them further apart.
    if (sampleRate > 0.0 && numSamples > blockSize)
        if (const auto length = lengthUs (numSamples, sampleRate); length > cycleUs.load())
            cycleUs.store (length);
}

void HostBlockTiming::waitUntil (const std::function<bool()>& done) const
{
    // Inside a host's state call, once the next block is overdue none comes until the caller is
    // done, and nothing plays that a change could cut. Anywhere else the blocks go on coming,
    // however late, and the fade ends with one of them. A block under way will end.
    const auto inHostStateCall = hostStateCallThread.load() == juce::Thread::getCurrentThreadId();
    const auto started = nowUs();
    while (! done())
    {
        const auto now = nowUs();
        const auto margin = inHostStateCall ? lateMarginUs.load() : stoppedAfterUs;
        const auto untilOverdue = lastBlockStartUs.load() + cycleUs.load() + margin - now;
        if ((untilOverdue < 0 && blockThread.load() == nullptr) || now - started > maxQuietWaitUs)
            return;
        // To the moment the next block is overdue, not a whole tick past it; at small blocks a
        // few times a block, since every block a change waits on is heard as silence.
        const auto poll = juce::jlimit ((juce::int64) 50, (juce::int64) 1000, cycleUs.load() / 8);
        std::this_thread::sleep_for (std::chrono::microseconds (juce::jlimit ((juce::int64) 50, poll, untilOverdue + 50)));
    }
}
} // namespace zbd
