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

        const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto lanes = _mm_set1_ps (peak);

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

int countNonFinite (const float* samples, int count) noexcept
{
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        n += (bits & 0x7f800000u) == 0x7f800000u ? 1 : 0;
    }
    return n;
}
} // namespace cmn
