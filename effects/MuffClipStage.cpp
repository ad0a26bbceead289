#include "effects/MuffClipStage.h"
#include <algorithm>
#include <cmath>
#include <utility>
#include <emmintrin.h>

namespace zbd
{
namespace
{
// Both channels, and in a cascade every stage, are solved at once in the lanes of SSE2
// registers: lane = stage * numChannels + channel. A cascade runs as a wavefront, stage s
// working on sample t - s in step t, because the Newton chain of one lane is serial and the
// lanes are what keeps the core busy.
//
// The same code runs four single-precision lanes a register, or above
// MuffClipStage::doublePrecisionAbove two double-precision ones: the overloads below take
// either register type.
using VecF = __m128;
using VecD = __m128d;

inline float realOf (VecF) { return 0.0f; }
inline double realOf (VecD) { return 0.0; }
template <typename Vec> using RealOf = decltype (realOf (std::declval<Vec>()));

template <typename Vec> Vec splat (RealOf<Vec> x) noexcept;
template <> inline VecF splat<VecF> (float x) noexcept { return _mm_set1_ps (x); }
template <> inline VecD splat<VecD> (double x) noexcept { return _mm_set1_pd (x); }

inline VecF add (VecF a, VecF b) noexcept { return _mm_add_ps (a, b); }
inline VecD add (VecD a, VecD b) noexcept { return _mm_add_pd (a, b); }
inline VecF sub (VecF a, VecF b) noexcept { return _mm_sub_ps (a, b); }
inline VecD sub (VecD a, VecD b) noexcept { return _mm_sub_pd (a, b); }
inline VecF mul (VecF a, VecF b) noexcept { return _mm_mul_ps (a, b); }
inline VecD mul (VecD a, VecD b) noexcept { return _mm_mul_pd (a, b); }
inline VecF div (VecF a, VecF b) noexcept { return _mm_div_ps (a, b); }
inline VecD div (VecD a, VecD b) noexcept { return _mm_div_pd (a, b); }
inline VecF select (VecF mask, VecF ifSet, VecF ifClear) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
}
inline VecD select (VecD mask, VecD ifSet, VecD ifClear) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, ifSet), _mm_andnot_pd (mask, ifClear));
}
// Ordered so that a NaN x gives hi.
inline VecF clampTo (VecF x, VecF lo, VecF hi) noexcept { return _mm_max_ps (_mm_min_ps (x, hi), lo); }
inline VecD clampTo (VecD x, VecD lo, VecD hi) noexcept { return _mm_max_pd (_mm_min_pd (x, hi), lo); }
/** Mask of the lanes where lo <= x < hi. */
inline VecF inRange (VecF x, VecF lo, VecF hi) noexcept { return _mm_and_ps (_mm_cmpge_ps (x, lo), _mm_cmplt_ps (x, hi)); }
inline VecD inRange (VecD x, VecD lo, VecD hi) noexcept { return _mm_and_pd (_mm_cmpge_pd (x, lo), _mm_cmplt_pd (x, hi)); }

// The stage keeps its state in double precision; a single-precision run rounds it on loading,
// which gives back exactly what it stored.
inline void load (VecF& v, const double* d) noexcept { v = _mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (d)), _mm_cvtpd_ps (_mm_load_pd (d + 2))); }
inline void load (VecD& v, const double* d) noexcept { v = _mm_load_pd (d); }
inline void store (VecF v, double* d) noexcept
{
    _mm_store_pd (d, _mm_cvtps_pd (v));
    _mm_store_pd (d + 2, _mm_cvtps_pd (_mm_movehl_ps (v, v)));
}
inline void store (VecD v, double* d) noexcept { _mm_store_pd (d, v); }

/** The circuit's constants in the precision of the lanes (in single precision these are
    exactly the float literals of the same decimals). */
template <typename Real>
struct Circuit
{
    static constexpr Real log2e = Real (1.4426950408889634);
    static constexpr Real vBias = Real (0.7);
    static constexpr Real kCurrent = Real (-6666666.4);         // -66.666664 * 100000
    static constexpr Real aDiode = Real (2.52e-9) * kCurrent;   // the saturation current 5.04e-9 times 1/2 of the sinh
    static constexpr Real gLeak = Real (2.1276596e-6);          // 1 / 470000
    static constexpr Real kInput = Real (-66.666664);
    static constexpr Real maxExponent = Real (88);              // e^88 still fits a float, with room for the sums
    static constexpr Real maxSwing = Real (1.0e6);              // bound of an unclipped half-wave (kp or kn = 0)
};

/** 2^n for integer n: four in single precision, the low two in double precision. */
inline VecF pow2Int (VecF, __m128i n) noexcept
{
    return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
}
inline VecD pow2Int (VecD, __m128i n) noexcept
{
    auto biased = _mm_add_epi32 (n, _mm_set1_epi32 (1023));
    return _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52));
}
inline __m128i roundToInt (VecF t) noexcept { return _mm_cvtps_epi32 (t); }
inline __m128i roundToInt (VecD t) noexcept { return _mm_cvtpd_epi32 (t); }
inline VecF toReal (VecF, __m128i n) noexcept { return _mm_cvtepi32_ps (n); }
inline VecD toReal (VecD, __m128i n) noexcept { return _mm_cvtepi32_pd (n); }

// 2^f on [-0.5, 0.5], near-minimax for relative error (about 2.5e-7). Enough in double
// precision too: the rounding of the stage's state, not the exponential, needs the precision.
constexpr double p0 = 1.000000119, p1 = 0.693146944, p2 = 0.2402212024,
                 p3 = 0.05550713465, p4 = 0.009675537236, p5 = 0.001327644452;

template <typename Vec>
inline Vec coefficient (double p) noexcept { return splat<Vec> (static_cast<RealOf<Vec>> (p)); }

/** 2^t for |t| <= 126. */
template <typename Vec>
inline Vec exp2Vec (Vec t) noexcept
{
    auto n = roundToInt (t);
    auto f = sub (t, toReal (t, n));
    auto f2 = mul (f, f);
    auto lo = add (coefficient<Vec> (p0), mul (coefficient<Vec> (p1), f));
    auto mid = add (coefficient<Vec> (p2), mul (coefficient<Vec> (p3), f));
    auto hi = add (coefficient<Vec> (p4), mul (coefficient<Vec> (p5), f));
    auto poly = add (add (lo, mul (f2, mid)), mul (mul (f2, f2), hi));
    return mul (poly, pow2Int (t, n));
}

template <typename Vec>
struct LaneConstants
{
    Vec twoD, bv, bd, kpl, knl, akp, akn, yLo, yHi;
};

template <typename Vec>
LaneConstants<Vec> makeConstants (RealOf<Vec> d, RealOf<Vec> kp, RealOf<Vec> kn) noexcept
{
    using C = Circuit<RealOf<Vec>>;
    LaneConstants<Vec> k;
    auto bv = C::kCurrent * (C::gLeak + d);
    k.twoD = splat<Vec> (2 * d);
    k.bv = splat<Vec> (bv);
    k.bd = splat<Vec> (bv - 1);
    k.kpl = splat<Vec> (kp * C::log2e);
    k.knl = splat<Vec> (-kn * C::log2e);
    k.akp = splat<Vec> (C::aDiode * kp);
    k.akn = splat<Vec> (C::aDiode * kn);
    auto swingUp = kp > 0 ? std::min (C::maxExponent / kp, C::maxSwing) : C::maxSwing;
    auto swingDown = kn > 0 ? std::min (C::maxExponent / kn, C::maxSwing) : C::maxSwing;
    k.yLo = splat<Vec> (C::vBias - swingDown);
    k.yHi = splat<Vec> (C::vBias + swingUp);
    return k;
}

/** The Newton solve of the kp/kn law, F(y) = -66.666664 (100000 I(y) + u) - y = 0, with p
    the part of F that does not depend on y. */
template <typename Vec>
inline Vec solve (Vec y, Vec p, const LaneConstants<Vec>& k, int iterations) noexcept
{
    using C = Circuit<RealOf<Vec>>;
    const auto expLimit = splat<Vec> (126);
    const auto negExpLimit = splat<Vec> (-126);

    for (int i = 0; i < iterations; ++i)
    {
        auto v = sub (y, splat<Vec> (C::vBias));
        auto linear = add (mul (k.bv, v), sub (p, y));
        auto ep = exp2Vec (clampTo (mul (v, k.kpl), negExpLimit, expLimit));
        auto en = exp2Vec (clampTo (mul (v, k.knl), negExpLimit, expLimit));
        auto diff = sub (ep, en);
        auto slope = add (mul (k.akp, ep), mul (k.akn, en));

        auto f = add (mul (splat<Vec> (C::aDiode), diff), linear);
        auto fp = add (slope, k.bd); // never above -1: every term is negative
        y = clampTo (sub (y, div (f, fp)), k.yLo, k.yHi);
    }

    return y;
}

// Rounding to an integer by adding 1.5 * 2^(mantissa bits): the integer lands in the low
// mantissa bits, from where a shift makes it the exponent of 2^n.
inline VecF roundingMagic (VecF) noexcept { return _mm_set1_ps (12582912.0f); }
inline VecD roundingMagic (VecD) noexcept { return _mm_set1_pd (6755399441055744.0); }

/** 2^n and 2^-n for the integer n in the low mantissa bits of r = n + roundingMagic, |n| <= 127. */
inline void pow2Pair (VecF r, VecF& up, VecF& down) noexcept
{
    const auto bias = _mm_set1_epi32 (127 << 23);
    const auto n = _mm_slli_epi32 (_mm_castps_si128 (r), 23);
    up = _mm_castsi128_ps (_mm_add_epi32 (bias, n));
    down = _mm_castsi128_ps (_mm_sub_epi32 (bias, n));
}
inline void pow2Pair (VecD r, VecD& up, VecD& down) noexcept
{
    const auto bias = _mm_set1_epi64x (1023ll << 52);
    const auto n = _mm_slli_epi64 (_mm_castpd_si128 (r), 52);
    up = _mm_castsi128_pd (_mm_add_epi64 (bias, n));
    down = _mm_castsi128_pd (_mm_sub_epi64 (bias, n));
}

/** True when a lane's magnitude exceeds its limit or is not a number. */
inline bool anyOutside (VecF x, VecF limit) noexcept
{
    return _mm_movemask_ps (_mm_cmpnle_ps (_mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))), limit)) != 0;
}
inline bool anyOutside (VecD x, VecD limit) noexcept
{
    return _mm_movemask_pd (_mm_cmpnle_pd (_mm_and_pd (x, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll))), limit)) != 0;
}

/** Constants of the symmetric law in the exponent form of the solve. */
template <typename Vec>
struct ExponentConstants
{
    using Real = RealOf<Vec>;
    Real perVolt, voltPer;
    Vec b, twoDs, eHi;
};

template <typename Vec>
ExponentConstants<Vec> makeExponentConstants (RealOf<Vec> d, RealOf<Vec> kp) noexcept
{
    using C = Circuit<RealOf<Vec>>;
    ExponentConstants<Vec> k;
    k.perVolt = kp * C::log2e;
    k.voltPer = 1 / k.perVolt;
    k.b = splat<Vec> ((C::kCurrent * (C::gLeak + d) - 1) * k.voltPer);
    k.twoDs = splat<Vec> (2 * d * k.voltPer);
    k.eHi = splat<Vec> (std::min (C::maxExponent / kp, C::maxSwing) * k.perVolt);
    return k;
}

/** The symmetric Newton solve carried out on e = (y - 0.7) kp log2(e), the diode exponent in
    powers of two, which each step then starts from directly:
        F(e) = a (2^e - 2^-e) + b e + q,  F'(e) = a ln2 (2^e + 2^-e) + b,  e -= F / F'
    with q = p - 0.7; the same steps as the voltage form. sinh and cosh come from one range
    reduction as (2^n -+ 2^-n) times the even and odd halves of 2^f, so nothing cancels, and
    the window is checked beside the chain instead of clamping in it. */
template <typename Vec>
inline Vec solveExponent (Vec e, Vec q, const ExponentConstants<Vec>& k, int iterations) noexcept
{
    using C = Circuit<RealOf<Vec>>;
    const auto a = splat<Vec> (C::aDiode), c = splat<Vec> (C::aDiode / C::log2e);
    const auto magic = roundingMagic (e);

    for (int i = 0; i < iterations; ++i)
    {
        // e = n + f with n an integer and |f| <= 1/2; the window keeps |e| far below 2^22.
        auto r = add (e, magic);
        auto f = sub (e, sub (r, magic));
        Vec up, down;
        pow2Pair (r, up, down);
        auto sinhN = sub (up, down), coshN = add (up, down);

        auto f2 = mul (f, f);
        auto f4 = mul (f2, f2);
        auto even = add (add (coefficient<Vec> (p0), mul (coefficient<Vec> (p2), f2)), mul (coefficient<Vec> (p4), f4));
        auto oddOverF = add (add (coefficient<Vec> (p1), mul (coefficient<Vec> (p3), f2)), mul (coefficient<Vec> (p5), f4));

        // a (2^e - 2^-e) and a ln2 (2^e + 2^-e); the factors, and the f of the odd half, are
        // taken in while the polynomials run.
        auto fe = add (add (mul (even, mul (a, sinhN)), mul (oddOverF, mul (f, mul (a, coshN)))), add (mul (k.b, e), q));
        auto fpe = add (add (mul (even, mul (c, coshN)), mul (oddOverF, mul (f, mul (c, sinhN)))), k.b);
        e = sub (e, div (fe, fpe));

        // Rare: a step left the window (or the input was not finite).
        if (anyOutside (e, k.eHi))
            e = clampTo (e, sub (splat<Vec> (0), k.eHi), k.eHi);
    }

    return e;
}

struct Lanes
{
    alignas (16) double y[8];
    alignas (16) double c[8];
    alignas (16) double x1[8]; // coupling filter: previous input and output
    alignas (16) double u1[8];
};

/** Stage 0's input lanes take the block's samples; every other lane the output of the lane
    numChannels below it, from the step before. */
template <int numChannels, size_t numVecs>
inline void gatherInputs (VecF (&x)[numVecs], const VecF (&out)[numVecs], float left, float right) noexcept
{
    static_assert (numVecs <= 2 && (numChannels == 2 || numVecs == 1));

    if constexpr (numChannels == 1)
    {
        x[0] = _mm_move_ss (_mm_shuffle_ps (out[0], out[0], _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (left));
    }
    else
    {
        x[0] = _mm_movelh_ps (_mm_setr_ps (left, right, 0.0f, 0.0f), out[0]);

        if constexpr (numVecs == 2)
            x[1] = _mm_shuffle_ps (out[0], out[1], _MM_SHUFFLE (1, 0, 3, 2));
    }
}

// Between stages the output is rounded to single precision, as a stage run on its own hands
// it over, so a cascade gives what its stages give one after another.
inline VecD roundedToSingle (VecD x) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (x)); }

template <int numChannels, size_t numVecs>
inline void gatherInputs (VecD (&x)[numVecs], const VecD (&out)[numVecs], float left, float right) noexcept
{
    if constexpr (numChannels == 1)
    {
        x[0] = _mm_unpacklo_pd (_mm_set_sd (left), roundedToSingle (out[0]));

        for (size_t v = 1; v < numVecs; ++v)
            x[v] = roundedToSingle (_mm_shuffle_pd (out[v - 1], out[v], 1));
    }
    else
    {
        x[0] = _mm_setr_pd (left, right);

        for (size_t v = 1; v < numVecs; ++v)
            x[v] = roundedToSingle (out[v - 1]);
    }
}

template <typename Vec, int numChannels, size_t numVecs, bool symmetric, bool perSample>
void runWavefront (Lanes& lanes, const kvb::FirstOrderFilter& couplingDesign, int numStages,
                   float* const* channels, int numSamples, const MuffClipStage::Controls& controls) noexcept
{
    static_assert (! perSample || numVecs == 1);
    using Real = RealOf<Vec>;
    using C = Circuit<Real>;
    constexpr size_t width = sizeof (Vec) / sizeof (Real);

    Vec y[numVecs], cap[numVecs], x1[numVecs], u1[numVecs], out[numVecs];

    for (size_t v = 0; v < numVecs; ++v)
    {
        load (y[v], lanes.y + width * v);
        load (cap[v], lanes.c + width * v);
        load (x1[v], lanes.x1 + width * v);
        load (u1[v], lanes.u1 + width * v);
        out[v] = splat<Vec> (0);
    }

    const auto b0 = splat<Vec> (couplingDesign.getB0());
    const auto b1 = splat<Vec> (couplingDesign.getB1());
    const auto a1 = splat<Vec> (couplingDesign.getA1());
    auto k = makeConstants<Vec> (controls.d, controls.kp, controls.kn);
    auto ke = makeExponentConstants<Vec> (controls.d, controls.kp);
    const int lastStage = numStages - 1;
    const int numSteps = numSamples + lastStage;
    alignas (16) double outLanes[8];

    // The sample a lane works on is t minus its stage; lanes beyond the cascade never hold one.
    Vec laneStage[numVecs];
    for (size_t v = 0; v < numVecs; ++v)
    {
        alignas (16) double stageOfLane[4];
        for (size_t i = 0; i < width; ++i)
        {
            auto lane = static_cast<int> (width * v + i);
            stageOfLane[i] = lane < numStages * numChannels ? static_cast<double> (lane / numChannels) : 1.0e9;
        }
        load (laneStage[v], stageOfLane);
    }
    const auto sampleCount = splat<Vec> (static_cast<Real> (numSamples));

    // The symmetric law keeps the exponent form of y in its lanes.
    if constexpr (symmetric)
        for (size_t v = 0; v < numVecs; ++v)
            y[v] = mul (sub (y[v], splat<Vec> (C::vBias)), splat<Vec> (ke.perVolt));

    for (int t = 0; t < numSteps; ++t)
    {
        if constexpr (perSample)
        {
            const auto d = controls.dPerSample != nullptr ? controls.dPerSample[t] : controls.d;
            if constexpr (symmetric)
                ke = makeExponentConstants<Vec> (d, controls.kp);
            else
                k = makeConstants<Vec> (d, controls.kpPerSample != nullptr ? controls.kpPerSample[t] : controls.kp,
                                        controls.knPerSample != nullptr ? controls.knPerSample[t] : controls.kn);
        }

        auto inside = t < numSamples;
        Vec x[numVecs];
        gatherInputs<numChannels> (x, out, inside ? channels[0][t] : 0.0f,
                                   inside && numChannels > 1 ? channels[numChannels - 1][t] : 0.0f);

        // Only the first and last few steps of a cascade hold lanes without a sample.
        auto edge = t < lastStage || ! inside;

        for (size_t v = 0; v < numVecs; ++v)
        {
            auto u = sub (add (mul (b0, x[v]), mul (b1, x1[v])), mul (a1, u1[v]));
            auto p = add (mul (splat<Vec> (C::kInput), u), mul (splat<Vec> (-C::kCurrent), cap[v]));
            Vec newY, newC;
            if constexpr (symmetric)
            {
                newY = solveExponent (y[v], sub (p, splat<Vec> (C::vBias)), ke, controls.iterations);
                newC = sub (mul (ke.twoDs, newY), cap[v]);
                out[v] = add (mul (newY, splat<Vec> (ke.voltPer)), splat<Vec> (C::vBias));
            }
            else
            {
                newY = solve (y[v], p, k, controls.iterations);
                newC = sub (mul (k.twoD, sub (newY, splat<Vec> (C::vBias))), cap[v]);
                out[v] = newY;
            }

            if (edge)
            {
                auto mask = inRange (sub (splat<Vec> (static_cast<Real> (t)), laneStage[v]), splat<Vec> (0), sampleCount);
                y[v] = select (mask, newY, y[v]);
                cap[v] = select (mask, newC, cap[v]);
                x1[v] = select (mask, x[v], x1[v]);
                u1[v] = select (mask, u, u1[v]);
            }
            else
            {
                y[v] = newY;
                cap[v] = newC;
                x1[v] = x[v];
                u1[v] = u;
            }
        }

        if (t >= lastStage)
        {
            for (size_t v = 0; v < numVecs; ++v)
                store (out[v], outLanes + width * v);

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][t - lastStage] = static_cast<float> (outLanes[static_cast<size_t> (lastStage * numChannels + ch)]);
        }
    }

    if constexpr (symmetric)
        for (size_t v = 0; v < numVecs; ++v)
            y[v] = add (mul (y[v], splat<Vec> (ke.voltPer)), splat<Vec> (C::vBias));

    for (size_t v = 0; v < numVecs; ++v)
    {
        store (y[v], lanes.y + width * v);
        store (cap[v], lanes.c + width * v);
        store (x1[v], lanes.x1 + width * v);
        store (u1[v], lanes.u1 + width * v);
    }

}

/** Single precision: four lanes a register, so two registers hold any cascade. */
template <bool symmetric, bool perSample>
void runSingle (Lanes& lanes, const kvb::FirstOrderFilter& design, int numStages, float* const* channels,
                int numChannels, int numSamples, const MuffClipStage::Controls& controls) noexcept
{
    if (numChannels == 1)
        runWavefront<VecF, 1, 1, symmetric, perSample> (lanes, design, numStages, channels, numSamples, controls);
    else if (perSample || numStages <= 2)
        runWavefront<VecF, 2, 1, symmetric, perSample> (lanes, design, numStages, channels, numSamples, controls);
    else if constexpr (! perSample)
        runWavefront<VecF, 2, 2, symmetric, false> (lanes, design, numStages, channels, numSamples, controls);
}

/** Double precision: two lanes a register, up to four registers. */
template <int numChannels, bool symmetric, bool perSample>
void runDouble (Lanes& lanes, const kvb::FirstOrderFilter& design, int numStages, float* const* channels,
                int numSamples, const MuffClipStage::Controls& controls) noexcept
{
    // Per-sample controls come with one stage only.
    if constexpr (perSample)
    {
        runWavefront<VecD, numChannels, 1, symmetric, true> (lanes, design, numStages, channels, numSamples, controls);
    }
    else
    {
        switch ((numStages * numChannels + 1) / 2)
        {
            case 1:  runWavefront<VecD, numChannels, 1, symmetric, false> (lanes, design, numStages, channels, numSamples, controls); break;
            case 2:  runWavefront<VecD, numChannels, 2, symmetric, false> (lanes, design, numStages, channels, numSamples, controls); break;
            case 3:  runWavefront<VecD, numChannels, 3, symmetric, false> (lanes, design, numStages, channels, numSamples, controls); break;
            default: runWavefront<VecD, numChannels, 4, symmetric, false> (lanes, design, numStages, channels, numSamples, controls); break;
        }
    }
}

template <bool symmetric, bool perSample>
void runLanes (Lanes& lanes, const kvb::FirstOrderFilter& design, bool inDouble, int numStages, float* const* channels,
          int numChannels, int numSamples, const MuffClipStage::Controls& controls) noexcept
{
    if (! inDouble)
        runSingle<symmetric, perSample> (lanes, design, numStages, channels, numChannels, numSamples, controls);
    else if (numChannels == 1)
        runDouble<1, symmetric, perSample> (lanes, design, numStages, channels, numSamples, controls);
    else
        runDouble<2, symmetric, perSample> (lanes, design, numStages, channels, numSamples, controls);
}
} // namespace

void MuffClipStage::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);

    for (auto& f : coupling)
        f.setCouplingNetwork (sampleRate);

    reset();
}

void MuffClipStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        coupling[ch].reset();
        yPrev[ch] = 0.0;
        c[ch] = 0.0;
    }
}

double MuffClipStage::restingOutput (const Controls& controls) noexcept
{
    // F(v) = a (e^(kp v) - e^(-kn v)) + (k gLeak - 1) v - 0.7 = 0 with v = y - 0.7: the solve's law
    // once the capacitor carries no current; F falls steadily, so Newton's steps find its root.
    using C = Circuit<double>;
    const auto kp = controls.symmetric ? 1.0 / thermalVoltage : (double) controls.kp;
    const auto kn = controls.symmetric ? 1.0 / thermalVoltage : (double) controls.kn;
    const auto linear = C::kCurrent * C::gLeak - 1.0;
    double v = 0.0;

    for (int i = 0; i < 60; ++i)
    {
        const auto ep = std::exp (std::clamp (kp * v, -80.0, 80.0));
        const auto en = std::exp (std::clamp (-kn * v, -80.0, 80.0));
        const auto f = C::aDiode * (ep - en) + linear * v - C::vBias;
        const auto slope = C::aDiode * (kp * ep + kn * en) + linear;
        v -= f / slope;
    }

    return v + C::vBias;
}

void MuffClipStage::settle (const Controls& controls, float inputAtRest) noexcept
{
    const auto y = restingOutput (controls);
    const auto cap = static_cast<double> (controls.d) * (y - Circuit<double>::vBias);

    for (int ch = 0; ch < 2; ++ch)
    {
        yPrev[ch] = y;
        c[ch] = cap;
        coupling[ch].setHistory (inputAtRest, 0.0);
    }
}

bool MuffClipStage::resetIfNotFinite() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        if (! std::isfinite (yPrev[ch]) || ! std::isfinite (c[ch]) || coupling[ch].resetIfNotFinite())
        {
            reset();
            return true;
        }

    return false;
}

void MuffClipStage::process (float* const* channels, int numChannels, int numSamples, const Controls& controls) noexcept
{
    auto* self = this;
    processCascade (&self, 1, channels, numChannels, numSamples, controls);
}

void MuffClipStage::processCascade (MuffClipStage* const* stages, int numStages, float* const* channels,
                                    int numChannels, int numSamples, const Controls& controls) noexcept
{
    numChannels = std::min (numChannels, 2);

    if (numStages <= 0 || numChannels <= 0 || numSamples <= 0)
        return;

    auto run = controls;

    if (run.symmetric)
    {
        run.kp = run.kn = 1.0f / thermalVoltage;
        run.kpPerSample = run.knPerSample = nullptr;
    }

    auto perSample = run.dPerSample != nullptr || run.kpPerSample != nullptr || run.knPerSample != nullptr;

    // With per-sample controls every lane must work on the same sample, so stages go one by one.
    if (perSample && numStages > 1)
    {
        for (int s = 0; s < numStages; ++s)
            processCascade (stages + s, 1, channels, numChannels, numSamples, run);
        return;
    }

    Lanes lanes {};

    for (int s = 0; s < numStages; ++s)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto lane = s * numChannels + ch;
            lanes.y[lane] = stages[s]->yPrev[ch];
            lanes.c[lane] = stages[s]->c[ch];
            lanes.x1[lane] = stages[s]->coupling[ch].getInputHistory();
            lanes.u1[lane] = stages[s]->coupling[ch].getOutputHistory();
        }

    // Every stage of a node runs at the same rate, so they share one coupling design.
    const auto& design = stages[0]->coupling[0];
    const auto inDouble = stages[0]->sampleRate > doublePrecisionAbove;

    if (controls.symmetric)
    {
        if (perSample)
            runLanes<true, true> (lanes, design, inDouble, numStages, channels, numChannels, numSamples, run);
        else
            runLanes<true, false> (lanes, design, inDouble, numStages, channels, numChannels, numSamples, run);
    }
    else
    {
        if (perSample)
            runLanes<false, true> (lanes, design, inDouble, numStages, channels, numChannels, numSamples, run);
        else
            runLanes<false, false> (lanes, design, inDouble, numStages, channels, numChannels, numSamples, run);
    }

    for (int s = 0; s < numStages; ++s)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto lane = s * numChannels + ch;
            stages[s]->yPrev[ch] = lanes.y[lane];
            stages[s]->c[ch] = lanes.c[lane];
            stages[s]->coupling[ch].setHistory (lanes.x1[lane], lanes.u1[lane]);
        }
}
} // namespace zbd
