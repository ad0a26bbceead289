/*
 * Scans sample blocks for their largest magnitude, or for a magnitude at or above a limit. Both
 * functions take the bulk of a block with SSE2 where it is available and finish the rest one
 * sample at a time; without it, that last loop does the whole block. An empty block gives start,
 * or false.
 */
#include "core/PeakAbsoluteValue.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace cmn
{
float peakAbsoluteValue (const float* samples, int count, float start) noexcept
{
    float peak = start;
    int i = 0;

   #if defined(__SSE2__)
    if (count >= 8)
    {
        // Scalar up to the first 16-byte boundary, then four lanes at a time.
        while (i < count && (reinterpret_cast<std::uintptr_t> (samples + i) & 15) != 0)
            peak = std::max (peak, std::abs (samples[i++]));

        // Clearing the sign bit of a float gives its absolute value.
        const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto lanes = _mm_set1_ps (peak);

        // With 39 aligned samples, two rounds here take 32, the next loop takes 4 and the scalar
        // tail the last 3.
        for (; i + 16 <= count; i += 16)
        {
            auto a = _mm_and_ps (_mm_load_ps (samples + i), absMask);
            auto b = _mm_and_ps (_mm_load_ps (samples + i + 4), absMask);
            auto c = _mm_and_ps (_mm_load_ps (samples + i + 8), absMask);
            auto d = _mm_and_ps (_mm_load_ps (samples + i + 12), absMask);
            lanes = _mm_max_ps (lanes, _mm_max_ps (_mm_max_ps (a, b), _mm_max_ps (c, d)));
        }

        for (; i + 4 <= count; i += 4)
            lanes = _mm_max_ps (lanes, _mm_and_ps (_mm_load_ps (samples + i), absMask));

        alignas (16) float l[4];
        _mm_store_ps (l, lanes);
        peak = std::max ({ peak, l[0], l[1], l[2], l[3] });
    }
   #endif

    for (; i < count; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    return peak;
}

bool reachesMagnitude (const float* samples, int count, float limit) noexcept
{
    // Magnitude bits order like the magnitudes, and infinities and NaNs sort above every
    // finite value, so one signed comparison per sample covers all three.
    std::int32_t limitBits;
    const auto magnitudeLimit = std::abs (limit);
    std::memcpy (&limitBits, &magnitudeLimit, sizeof (limitBits));
    // One less turns "at or above" into the greater-than that _mm_cmpgt_epi32 offers. For limit 1
    // the bits 0x3f800000 become 0x3f7fffff, so 1.0 counts and the next smaller float does not.
    const auto below = limitBits - 1; // limit 0: -1, which every sample exceeds
    int i = 0;

   #if defined(__SSE2__)
    const auto absMask = _mm_set1_epi32 (0x7fffffff);
    const auto threshold = _mm_set1_epi32 (below);
    auto found = _mm_setzero_si128();

    // Unaligned loads need no scalar run-up. Hits are gathered and tested once after the loop, so
    // an early hit does not shorten the scan.
    for (; i + 8 <= count; i += 8)
    {
        auto a = _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i)), absMask);
        auto b = _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i + 4)), absMask);
        found = _mm_or_si128 (found, _mm_or_si128 (_mm_cmpgt_epi32 (a, threshold), _mm_cmpgt_epi32 (b, threshold)));
    }

    if (_mm_movemask_epi8 (found) != 0)
        return true;
   #endif

    for (; i < count; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        if ((bits & 0x7fffffff) > below)
            return true;
    }
    return false;
}
} // namespace cmn
