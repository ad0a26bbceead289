// No system header that declares pthread_mutex_lock or write may come in here: the hooks below
// define them with plain parameter types.
#include "support/AudioThreadWatch.h"
#include <execinfo.h>

namespace
{
// Initial-exec TLS of the executable: reading it neither allocates nor locks.
__thread int watching = 0;
__thread std::size_t lockCount = 0;
__thread std::size_t writeCount = 0;
__thread const void* mutexes[kztest::AudioThreadWatch::maxMutexes];
__thread int numMutexes = 0;
__thread bool recordSites = false;
[[maybe_unused]] __thread int inHook = 0; // the stack walk may lock and allocate itself
__thread kztest::AudioThreadWatch::LockSite sites[kztest::AudioThreadWatch::maxLockSites];
__thread int numSites = 0;
__thread std::size_t locksBeyond = 0;

[[maybe_unused]] void noteLock (const void* mutex) noexcept
{
    ++lockCount;
    for (int i = 0; i < numMutexes; ++i)
        if (mutexes[i] == mutex)
            return;
    if (numMutexes < kztest::AudioThreadWatch::maxMutexes)
        mutexes[numMutexes++] = mutex;
}

[[maybe_unused]] __attribute__ ((noinline)) void noteSite (const void* mutex) noexcept
{
    using Site = kztest::AudioThreadWatch::LockSite;
    const kztest::AllocationCounter::Uncounted uncounted;
    Site site {};
    void* frames[Site::maxFrames];
    site.numFrames = backtrace (frames, Site::maxFrames);
    for (int i = 0; i < site.numFrames; ++i)
        site.frames[i] = frames[i];

    for (int i = 0; i < numSites; ++i)
        if (sites[i].sameStack (site))
        {
            ++sites[i].count;
            return;
        }

    if (numSites == kztest::AudioThreadWatch::maxLockSites)
    {
        ++locksBeyond;
        return;
    }
    site.mutex = mutex;
    site.count = 1;
    sites[numSites++] = site;
}
} // namespace

// The sanitizers' runtimes own these functions.
#include "support/SanitizedRuntime.h"

#if KZ_SANITIZED_RUNTIME
constexpr bool hooksInstalled = false;
#else
constexpr bool hooksInstalled = true;

// The C library's own entry points, which the hooks pass on to: the lock under the name it keeps
// for programs linked against the old libpthread (x86-64's base symbol version), the write under
// its internal alias.
extern "C" int kzLibcMutexLock (void*);
__asm__ (".symver kzLibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
extern "C" long __write (int, const void*, std::size_t);

extern "C" int pthread_mutex_lock (void* mutex)
{
    if (watching > 0 && inHook == 0)
    {
        ++inHook;
        noteLock (mutex);
        if (recordSites)
            noteSite (mutex);
        --inHook;
    }
    return kzLibcMutexLock (mutex);
}

extern "C" long write (int fd, const void* data, std::size_t size)
{
    if (watching > 0)
        ++writeCount;
    return __write (fd, data, size);
}
#endif

namespace kztest
{
AudioThreadWatch::AudioThreadWatch (Sites sitesToKeep)
{
    if (sitesToKeep == Sites::record)
    {
        // The first stack walk of the process loads the unwinder: not inside a watch.
        const AllocationCounter::Uncounted uncounted;
        static const bool unwinderLoaded = []
        {
            void* frame[1];
            return backtrace (frame, 1) > 0;
        }();
        (void) unwinderLoaded;
    }

    recordSites = sitesToKeep == Sites::record;
    lockCount = 0;
    writeCount = 0;
    numMutexes = 0;
    numSites = 0;
    locksBeyond = 0;
    ++watching;
}

AudioThreadWatch::~AudioThreadWatch() { --watching; }

bool AudioThreadWatch::watchesLocksAndWrites() noexcept { return hooksInstalled; }
std::size_t AudioThreadWatch::allocations() const noexcept { return allocationCounter.count(); }
std::size_t AudioThreadWatch::frees() const noexcept { return allocationCounter.frees(); }
std::size_t AudioThreadWatch::locks() const noexcept { return lockCount; }
std::size_t AudioThreadWatch::writes() const noexcept { return writeCount; }
int AudioThreadWatch::numLockedMutexes() const noexcept { return numMutexes; }
const void* AudioThreadWatch::lockedMutex (int index) const noexcept { return index >= 0 && index < numMutexes ? mutexes[index] : nullptr; }
int AudioThreadWatch::numLockSites() const noexcept { return numSites; }
const AudioThreadWatch::LockSite& AudioThreadWatch::lockSite (int index) const noexcept { return sites[index]; }
std::size_t AudioThreadWatch::locksBeyondSites() const noexcept { return locksBeyond; }

bool AudioThreadWatch::LockSite::sameStack (const LockSite& other) const noexcept
{
    if (numFrames != other.numFrames)
        return false;
    for (int i = 0; i < numFrames; ++i)
        if (frames[i] != other.frames[i])
            return false;
    return true;
}
} // namespace kztest
