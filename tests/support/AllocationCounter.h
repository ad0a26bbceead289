#pragma once

#include <cstddef>

namespace kztest
{
/** Counts the heap calls made by the calling thread while it is alive. The test binaries
    replace the C library's heap functions (malloc, calloc, realloc, reallocarray, the aligned
    forms and free) and export them, so the plug-ins they load call them too; operator new and
    delete reach them through malloc and free. Under a sanitizer its runtime's heap hooks count. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations made on this thread since construction. */
    std::size_t count() const;

    /** Blocks freed on this thread since construction. */
    std::size_t frees() const;

    /** While one lives, heap calls on this thread are not counted (a watch's own bookkeeping). */
    struct Uncounted
    {
        Uncounted() noexcept;
        ~Uncounted();
    };

    /** A heap function the counter replaces: a module's call to this name must reach it. */
    struct Hook
    {
        const char* name;
        const void* function;
    };

    /** The replaced functions; none under a sanitizer, whose runtime owns them. */
    static int numHooks() noexcept;
    static Hook hook (int index) noexcept;

private:
    std::size_t start, startFrees;
};
} // namespace kztest
