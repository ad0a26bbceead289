#include "support/AllocationCounter.h"

#include <cstdlib>
#include <cerrno>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
}

namespace
{
// Initial-exec TLS of the executable: reading it never allocates.
__thread std::size_t allocations = 0;
__thread int counting = 0;

inline void noteAllocation()
{
    if (counting > 0)
        ++allocations;
}
} // namespace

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

namespace kztest
{
AllocationCounter::AllocationCounter() : start (allocations) { ++counting; }
AllocationCounter::~AllocationCounter() { --counting; }
std::size_t AllocationCounter::count() const { return allocations - start; }
} // namespace kztest
