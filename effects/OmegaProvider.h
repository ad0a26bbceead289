#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zbd
{
/** Fast 32-bit approximation of the Wright omega function, the solution w of w + ln w = x.

    The diode pair's closed form needs it twice per sample; one Newton-like refinement of a
    cheap first guess is accurate enough for audio and costs a handful of multiplies.
*/
struct OmegaProvider
{
    /** ln 2, and 1 / ln 2. */
    static constexpr float ln2 = 0.6931472f;
    static constexpr float log2e = 1.442695f;

    /** Fast base-2 logarithm of a positive normal float. */
    static inline float log2Approx (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));

        const auto e = (float) ((int) ((bits >> 23) & 0xffu) - 127);
        bits = (bits & 0x007fffffu) | 0x3f800000u;

        float m;
        std::memcpy (&m, &bits, sizeof (m));

        return m * m * (0.16404256f * m - 1.0988653f) + (3.148298f * m - 2.2134752f) + e;
    }

    /** Fast 2^t, valid for t >= -126 (smaller values are clamped there). */
    static inline float pow2Approx (float t) noexcept
    {
        // Written so that a NaN also lands on the clamp instead of reaching the integer conversion.
        t = t > -126.0f ? t : -126.0f;

        const auto k = std::floor (t);
        const auto f = t - k;

        const auto bits = (std::uint32_t) ((int) k + 127) << 23;
        float scale;
        std::memcpy (&scale, &bits, sizeof (scale));

        return scale * (1.0f + ln2 * f + f * f * (0.22741129f + 0.07944154f * f));
    }

    /** First guess of omega(x): 0, a cubic, or x - ln x. */
    static inline float initialEstimate (float x) noexcept
    {
        if (x < -3.3414595f)
            return 0.0f;

        if (x < 8.0f)
            return 0.63131833f + x * (0.36319527f + x * (0.047759313f + x * -0.0013142931f));

        return x - ln2 * log2Approx (x);
    }

    /** omega(x) after one refinement step of the first guess. */
    static inline float omega (float x) noexcept
    {
        const auto y = initialEstimate (x);
        const auto p = pow2Approx ((x - y) * log2e);
        return y - (y - p) / (y + 1.0f);
    }
};
} // namespace zbd
