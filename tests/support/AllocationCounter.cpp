#include "support/AllocationCounter.h"

#include <cstdlib>
#include <cerrno>

// GCC names the sanitizers with macros, clang through __has_feature.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define KZ_SANITIZED_HEAP 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define KZ_SANITIZED_HEAP 1
#endif

#if KZ_SANITIZED_HEAP
// From the sanitizers' runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));
#endif

namespace
{
// Initial-exec TLS of the executable: reading it never allocates.
__thread std::size_t allocations = 0;
__thread int counting = 0;
__thread int paused = 0;

inline void noteAllocation()
{
    if (counting > 0 && paused == 0)
        ++allocations;
}
} // namespace

#if KZ_SANITIZED_HEAP
// A sanitizer owns malloc; its allocation hook counts instead of an interposed malloc.
namespace
{
void onAllocation (const volatile void*, size_t) { noteAllocation(); }
void onFree (const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
} // namespace
#else
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
}

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace kztest
{
AllocationCounter::AllocationCounter() : start (allocations) { ++counting; }
AllocationCounter::~AllocationCounter() { --counting; }
AllocationCounter::Uncounted::Uncounted() noexcept { ++paused; }
AllocationCounter::Uncounted::~Uncounted() { --paused; }
std::size_t AllocationCounter::count() const { return allocations - start; }
} // namespace kztest
