#pragma once

#include "support/AllocationCounter.h"

#include <cstddef>

namespace kztest
{
/** Watches the calling thread, while it is alive, for what an audio thread must never do:
    allocate or free (counted by AllocationCounter's hooks), lock a mutex (pthread_mutex_lock, under
    juce::CriticalSection, std::mutex and juce::WaitableEvent alike) or post a message (on Linux
    the framework wakes its message loop by writing to a socket, so every write() counts; a log
    line written to a file counts too). Reading the counts allocates nothing.

    The lock and write hooks interpose the C library's functions from the test binary, for the
    plug-ins it loads as well. A sanitizer runtime owns those functions, so in sanitizer builds
    only allocations are watched (see watchesLocksAndWrites). Watches do not nest. */
class AudioThreadWatch
{
public:
    /** Whether each lock's call stack is kept (see LockSite): for a check that names who may lock. */
    enum class Sites { ignore, record };

    explicit AudioThreadWatch (Sites sites = Sites::ignore);
    ~AudioThreadWatch();

    /** False in sanitizer builds, where locks() and writes() stay 0. */
    static bool watchesLocksAndWrites() noexcept;

    std::size_t allocations() const noexcept;
    std::size_t frees() const noexcept;
    std::size_t locks() const noexcept;
    std::size_t writes() const noexcept;

    /** The distinct mutexes locked while watched, in the order first locked; only the first
        maxMutexes are told apart. */
    static constexpr int maxMutexes = 64;
    int numLockedMutexes() const noexcept;
    const void* lockedMutex (int index) const noexcept;

    /** A distinct call stack that locked a mutex: the return addresses from the lock call
        outwards (the watch's own frames first; see CodeSymbols to name them). */
    struct LockSite
    {
        static constexpr int maxFrames = 12;
        const void* frames[maxFrames];
        int numFrames;
        const void* mutex; // the first one locked from here
        std::size_t count;

        bool sameStack (const LockSite& other) const noexcept;
    };

    /** With Sites::record: the distinct stacks that locked, in the order first seen; locks from
        stacks beyond the first maxLockSites are counted in locksBeyondSites(). */
    static constexpr int maxLockSites = 96;
    int numLockSites() const noexcept;
    const LockSite& lockSite (int index) const noexcept;
    std::size_t locksBeyondSites() const noexcept;

private:
    AllocationCounter allocationCounter;
};
} // namespace kztest
