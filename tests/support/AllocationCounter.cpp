/*
 * Per-thread tallies of heap calls move only while at least one counter lives on the thread and no
 * Uncounted does. A counter never resets them: it keeps their values from its construction and
 * reports the difference, so counters can nest. The tallies are fed either by hooks in a
 * sanitizer's runtime or by the heap functions defined here, which note a call and then pass it to
 * the C library.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <cerrno>

#include "support/SanitizedRuntime.h"

#if KZ_SANITIZED_RUNTIME
// From the sanitizers' runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));
#endif

namespace
{
// Initial-exec TLS of the executable: reading it never allocates.
__thread std::size_t allocations = 0;
__thread std::size_t freeCount = 0;
__thread int counting = 0;
__thread int paused = 0;

inline void noteAllocation()
{
    if (counting > 0 && paused == 0)
        ++allocations;
}

inline void noteFree (const volatile void* p)
{
    // Freeing a null pointer releases nothing, so it is not counted.
    if (p != nullptr && counting > 0 && paused == 0)
        ++freeCount;
}
} // namespace

#if KZ_SANITIZED_RUNTIME
// A sanitizer owns malloc; its allocation hooks count instead of an interposed malloc.
namespace
{
void onAllocation (const volatile void*, size_t) { noteAllocation(); }
void onFree (const volatile void* p) { noteFree (p); }
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
} // namespace

namespace kztest
{
int AllocationCounter::numHooks() noexcept { return 0; }
AllocationCounter::Hook AllocationCounter::hook (int) noexcept { return {}; }
} // namespace kztest
#else
extern "C"
{
// Forwarding must use these names: calling malloc from the malloc below would recurse without end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
void __libc_free (void*);
}

// The C library's own entry points call each other directly, so every public one is replaced.
// The test binaries export these names (see tests/CMakeLists.txt).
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
    // Counts as one allocation whether the block grows, shrinks or moves; noteFree is not called
    // for the old block.
    noteAllocation();
    return __libc_realloc (p, size);
}

void* reallocarray (void* p, size_t n, size_t size)
{
    noteAllocation();
    size_t bytes = 0;
    // A product that does not fit, such as 2^33 items of 2^31 bytes, would wrap (here to 0).
    // Failing first leaves p's block untouched, though the request has already been counted.
    if (__builtin_mul_overflow (n, size, &bytes))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc (p, bytes);
}

void free (void* p)
{
    noteFree (p);
    __libc_free (p);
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
    // Errors come back as the result, and *out is written only on success. With 8-byte pointers, 4
    // fails the first test; 24 passes it but fails the second, as 24 & 23 is 16.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc (size_t size)
{
    noteAllocation();
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    noteAllocation();
    return __libc_pvalloc (size);
}
}

namespace
{
const kztest::AllocationCounter::Hook heapHooks[] {
    { "malloc", reinterpret_cast<const void*> (&malloc) },
    { "calloc", reinterpret_cast<const void*> (&calloc) },
    { "realloc", reinterpret_cast<const void*> (&realloc) },
    { "reallocarray", reinterpret_cast<const void*> (&reallocarray) },
    { "free", reinterpret_cast<const void*> (&free) },
    { "memalign", reinterpret_cast<const void*> (&memalign) },
    { "aligned_alloc", reinterpret_cast<const void*> (&aligned_alloc) },
    { "posix_memalign", reinterpret_cast<const void*> (&posix_memalign) },
    { "valloc", reinterpret_cast<const void*> (&valloc) },
    { "pvalloc", reinterpret_cast<const void*> (&pvalloc) },
};
} // namespace

namespace kztest
{
int AllocationCounter::numHooks() noexcept { return (int) (sizeof (heapHooks) / sizeof (heapHooks[0])); }
// The index is not checked: it must be from 0 to numHooks() - 1.
AllocationCounter::Hook AllocationCounter::hook (int index) noexcept { return heapHooks[index]; }
} // namespace kztest
#endif

namespace kztest
{
// The depth is thread-local, so a counter must be destroyed on the thread that made it. If
// allocations is 5 here and 8 later, count() gives 3.
AllocationCounter::AllocationCounter() : start (allocations), startFrees (freeCount) { ++counting; }
AllocationCounter::~AllocationCounter() { --counting; }
AllocationCounter::Uncounted::Uncounted() noexcept { ++paused; }
AllocationCounter::Uncounted::~Uncounted() { --paused; }
std::size_t AllocationCounter::count() const { return allocations - start; }
std::size_t AllocationCounter::frees() const { return freeCount - startFrees; }
} // namespace kztest
