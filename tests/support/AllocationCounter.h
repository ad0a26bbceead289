#pragma once

#include <cstddef>

namespace kztest
{
/** Counts heap allocations made by the calling thread while it is alive.
    The test binaries interpose malloc and its relatives, so C and C++ allocations both count. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations made on this thread since construction. */
    std::size_t count() const;

    /** While one lives, allocations on this thread are not counted (a watch's own bookkeeping). */
    struct Uncounted
    {
        Uncounted() noexcept;
        ~Uncounted();
    };

private:
    std::size_t start;
};
} // namespace kztest
