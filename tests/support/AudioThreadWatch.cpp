// No system header that declares pthread_mutex_lock or write may come in here: the hooks below
// define them with plain parameter types.
#include "support/AudioThreadWatch.h"

namespace
{
// Initial-exec TLS of the executable: reading it neither allocates nor locks.
__thread int watching = 0;
__thread std::size_t lockCount = 0;
__thread std::size_t writeCount = 0;
__thread const void* mutexes[kztest::AudioThreadWatch::maxMutexes];
__thread int numMutexes = 0;
__thread bool onlyOutside = false;

// The test program's own code, as the default linker script marks it.
extern "C" char __executable_start;
extern "C" char etext;

[[maybe_unused]] bool isInThisProgram (const void* address) noexcept
{
    const auto* a = static_cast<const char*> (address);
    return a >= &__executable_start && a < &etext;
}

[[maybe_unused]] void noteLock (const void* mutex) noexcept
{
    ++lockCount;
    for (int i = 0; i < numMutexes; ++i)
        if (mutexes[i] == mutex)
            return;
    if (numMutexes < kztest::AudioThreadWatch::maxMutexes)
        mutexes[numMutexes++] = mutex;
}
} // namespace

// The sanitizers' runtimes own these functions. GCC names them with macros, clang through
// __has_feature.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define KZ_SANITIZED_RUNTIME 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define KZ_SANITIZED_RUNTIME 1
#endif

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
    if (watching > 0 && ! (onlyOutside && isInThisProgram (__builtin_return_address (0))))
        noteLock (mutex);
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
AudioThreadWatch::AudioThreadWatch (Locks which)
{
    onlyOutside = which == Locks::outsideThisProgram;
    lockCount = 0;
    writeCount = 0;
    numMutexes = 0;
    ++watching;
}

AudioThreadWatch::~AudioThreadWatch() { --watching; }

bool AudioThreadWatch::watchesLocksAndWrites() noexcept { return hooksInstalled; }
std::size_t AudioThreadWatch::allocations() const noexcept { return allocationCounter.count(); }
std::size_t AudioThreadWatch::locks() const noexcept { return lockCount; }
std::size_t AudioThreadWatch::writes() const noexcept { return writeCount; }
int AudioThreadWatch::numLockedMutexes() const noexcept { return numMutexes; }
const void* AudioThreadWatch::lockedMutex (int index) const noexcept { return index >= 0 && index < numMutexes ? mutexes[index] : nullptr; }
} // namespace kztest
