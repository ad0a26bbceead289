#pragma once

#include <cstdint>

namespace cmn
{
/** 32-bit FNV-1a (offset basis 2166136261, prime 16777619) of a zero-terminated byte string,
    each byte sign-extended to 32 bits before the exclusive-or. The name keys of the caches and
    radio groups use it; a null or empty text gives the offset basis. */
inline std::uint32_t hashName (const char* text) noexcept
{
    std::uint32_t hash = 2166136261u;

    for (auto p = text; p != nullptr && *p != 0; ++p)
    {
        hash ^= (std::uint32_t) (std::int32_t) (signed char) *p;
        hash *= 16777619u;
    }

    return hash;
}
} // namespace cmn
