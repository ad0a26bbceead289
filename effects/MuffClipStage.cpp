#include "effects/MuffClipStage.h"
#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace zbd
{
namespace
{
// Both channels, and in a cascade every stage, are solved at once in the lanes of SSE2
// registers: lane = stage * numChannels + channel. A cascade runs as a wavefront, stage s
// working on sample t - s in step t, because the Newton chain of one lane is serial and the
// lanes are what keeps the core busy.
using Vec = __m128;

inline Vec splat (float x) noexcept { return _mm_set1_ps (x); }
inline Vec add (Vec a, Vec b) noexcept { return _mm_add_ps (a, b); }
inline Vec sub (Vec a, Vec b) noexcept { return _mm_sub_ps (a, b); }
inline Vec mul (Vec a, Vec b) noexcept { return _mm_mul_ps (a, b); }
inline Vec select (Vec mask, Vec ifSet, Vec ifClear) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
}
// Ordered so that a NaN x gives hi.
inline Vec clampTo (Vec x, Vec lo, Vec hi) noexcept { return _mm_max_ps (_mm_min_ps (x, hi), lo); }

constexpr float log2e = 1.44269504f;
constexpr float vBias = 0.7f;
constexpr float kCurrent = -6666666.4f;        // -66.666664 * 100000
constexpr float aDiode = 2.52e-9f * kCurrent;  // the saturation current 5.04e-9 times 1/2 of the sinh
constexpr float gLeak = 2.1276596e-6f;         // 1 / 470000
constexpr float kInput = -66.666664f;
constexpr float maxExponent = 88.0f;           // e^88 still fits a float, with room for the sums
constexpr float maxSwing = 1.0e6f;             // bound of an unclipped half-wave (kp or kn = 0)

// 2^f on [-0.5, 0.5], near-minimax for relative error (about 2.5e-7 in float).
constexpr float p0 = 1.000000119f, p1 = 0.693146944f, p2 = 0.2402212024f,
                p3 = 0.05550713465f, p4 = 0.009675537236f, p5 = 0.001327644452f;

inline Vec pow2Int (__m128i n) noexcept
{
    return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
}

/** 2^t for |t| <= 126. */
inline Vec exp2Vec (Vec t) noexcept
{
    auto n = _mm_cvtps_epi32 (t);
    auto f = sub (t, _mm_cvtepi32_ps (n));
    auto f2 = mul (f, f);
    auto lo = add (splat (p0), mul (splat (p1), f));
    auto mid = add (splat (p2), mul (splat (p3), f));
    auto hi = add (splat (p4), mul (splat (p5), f));
    auto poly = add (add (lo, mul (f2, mid)), mul (mul (f2, f2), hi));
    return mul (poly, pow2Int (n));
}

/** 2^t and 2^-t from one range reduction, for |t| < 127.5. */
inline void exp2Pair (Vec t, Vec& pos, Vec& neg) noexcept
{
    auto n = _mm_cvtps_epi32 (t);
    auto f = sub (t, _mm_cvtepi32_ps (n));
    auto f2 = mul (f, f);
    auto f4 = mul (f2, f2);
    auto even = add (add (splat (p0), mul (splat (p2), f2)), mul (splat (p4), f4));
    auto odd = mul (f, add (add (splat (p1), mul (splat (p3), f2)), mul (splat (p5), f4)));
    pos = mul (add (even, odd), pow2Int (n));
    neg = mul (sub (even, odd), pow2Int (_mm_sub_epi32 (_mm_setzero_si128(), n)));
}

struct LaneConstants
{
    Vec twoD, bv, bd, kpl, knl, akp, akn, yLo, yHi;
};

LaneConstants makeConstants (float d, float kp, float kn) noexcept
{
    LaneConstants k;
    auto bv = kCurrent * (gLeak + d);
    k.twoD = splat (2.0f * d);
    k.bv = splat (bv);
    k.bd = splat (bv - 1.0f);
    k.kpl = splat (kp * log2e);
    k.knl = splat (-kn * log2e);
    k.akp = splat (aDiode * kp);
    k.akn = splat (aDiode * kn);
    auto swingUp = kp > 0.0f ? std::min (maxExponent / kp, maxSwing) : maxSwing;
    auto swingDown = kn > 0.0f ? std::min (maxExponent / kn, maxSwing) : maxSwing;
    k.yLo = splat (vBias - swingDown);
    k.yHi = splat (vBias + swingUp);
    return k;
}

/** The Newton solve of F(y) = -66.666664 (100000 I(y) + u) - y = 0, with p = the part of F
    that does not depend on y. */
template <bool symmetric>
inline Vec solve (Vec y, Vec p, const LaneConstants& k, int iterations) noexcept
{
    const auto expLimit = splat (126.0f);
    const auto negExpLimit = splat (-126.0f);

    for (int i = 0; i < iterations; ++i)
    {
        auto v = sub (y, splat (vBias));
        auto linear = add (mul (k.bv, v), sub (p, y));
        Vec diff, slope;

        if constexpr (symmetric)
        {
            Vec ep, en;
            // The window on y already keeps |t| below 127 for the fixed slope.
            exp2Pair (mul (v, k.kpl), ep, en);
            diff = sub (ep, en);
            slope = mul (k.akp, add (ep, en));
        }
        else
        {
            auto ep = exp2Vec (clampTo (mul (v, k.kpl), negExpLimit, expLimit));
            auto en = exp2Vec (clampTo (mul (v, k.knl), negExpLimit, expLimit));
            diff = sub (ep, en);
            slope = add (mul (k.akp, ep), mul (k.akn, en));
        }

        auto f = add (mul (splat (aDiode), diff), linear);
        auto fp = add (slope, k.bd); // never above -1: every term is negative
        y = clampTo (sub (y, _mm_div_ps (f, fp)), k.yLo, k.yHi);
    }

    return y;
}

struct Lanes
{
    alignas (16) float y[8];
    alignas (16) float c[8];
    alignas (16) float x1[8]; // coupling filter: previous input and output
    alignas (16) float u1[8];
};

template <int numChannels, size_t numVecs, bool symmetric, bool perSample>
void runWavefront (Lanes& lanes, const kvb::FirstOrderFilter& couplingDesign, int numStages,
                   float* const* channels, int numSamples, const MuffClipStage::Controls& controls) noexcept
{
    static_assert (! perSample || numVecs == 1);
    constexpr size_t numLanes = 4 * numVecs;

    Vec y[numVecs], cap[numVecs], x1[numVecs], u1[numVecs], out[numVecs];

    for (size_t v = 0; v < numVecs; ++v)
    {
        y[v] = _mm_load_ps (lanes.y + 4 * v);
        cap[v] = _mm_load_ps (lanes.c + 4 * v);
        x1[v] = _mm_load_ps (lanes.x1 + 4 * v);
        u1[v] = _mm_load_ps (lanes.u1 + 4 * v);
        out[v] = _mm_setzero_ps();
    }

    const auto b0 = splat (couplingDesign.getB0());
    const auto b1 = splat (couplingDesign.getB1());
    const auto a1 = splat (couplingDesign.getA1());
    auto k = makeConstants (controls.d, controls.kp, controls.kn);
    const int lastStage = numStages - 1;
    const int numSteps = numSamples + lastStage;
    alignas (16) float outLanes[numLanes];

    // The sample a lane works on is t minus its stage; lanes beyond the cascade never hold one.
    Vec laneStage[numVecs];
    for (size_t v = 0; v < numVecs; ++v)
    {
        alignas (16) float stageOfLane[4];
        for (int i = 0; i < 4; ++i)
        {
            auto lane = 4 * static_cast<int> (v) + i;
            stageOfLane[i] = lane < numStages * numChannels ? static_cast<float> (lane / numChannels) : 1.0e9f;
        }
        laneStage[v] = _mm_load_ps (stageOfLane);
    }
    const auto sampleCount = splat (static_cast<float> (numSamples));

    for (int t = 0; t < numSteps; ++t)
    {
        if constexpr (perSample)
            k = makeConstants (controls.dPerSample != nullptr ? controls.dPerSample[t] : controls.d,
                               controls.kpPerSample != nullptr ? controls.kpPerSample[t] : controls.kp,
                               controls.knPerSample != nullptr ? controls.knPerSample[t] : controls.kn);

        // Stage 0 takes the block's input; every other stage the previous stage's last output.
        auto inside = t < numSamples;
        auto xLeft = inside ? channels[0][t] : 0.0f;
        Vec x[numVecs];

        if constexpr (numChannels == 1)
        {
            x[0] = _mm_move_ss (_mm_shuffle_ps (out[0], out[0], _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (xLeft));
        }
        else
        {
            auto xRight = inside ? channels[1][t] : 0.0f;
            x[0] = _mm_movelh_ps (_mm_setr_ps (xLeft, xRight, 0.0f, 0.0f), out[0]);

            if constexpr (numVecs == 2)
                x[1] = _mm_shuffle_ps (out[0], out[1], _MM_SHUFFLE (1, 0, 3, 2));
        }

        // Only the first and last few steps of a cascade hold lanes without a sample.
        auto edge = t < lastStage || ! inside;

        for (size_t v = 0; v < numVecs; ++v)
        {
            auto u = sub (add (mul (b0, x[v]), mul (b1, x1[v])), mul (a1, u1[v]));
            auto p = add (mul (splat (kInput), u), mul (splat (-kCurrent), cap[v]));
            auto newY = solve<symmetric> (y[v], p, k, controls.iterations);
            auto newC = sub (mul (k.twoD, sub (newY, splat (vBias))), cap[v]);
            out[v] = newY;

            if (edge)
            {
                auto sample = sub (splat (static_cast<float> (t)), laneStage[v]);
                auto mask = _mm_and_ps (_mm_cmpge_ps (sample, _mm_setzero_ps()), _mm_cmplt_ps (sample, sampleCount));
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
                _mm_store_ps (outLanes + 4 * v, out[v]);

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][t - lastStage] = outLanes[static_cast<size_t> (lastStage * numChannels + ch)];
        }
    }

    for (size_t v = 0; v < numVecs; ++v)
    {
        _mm_store_ps (lanes.y + 4 * v, y[v]);
        _mm_store_ps (lanes.c + 4 * v, cap[v]);
        _mm_store_ps (lanes.x1 + 4 * v, x1[v]);
        _mm_store_ps (lanes.u1 + 4 * v, u1[v]);
    }
}

template <bool symmetric, bool perSample>
void runWavefront (Lanes& lanes, const kvb::FirstOrderFilter& design, int numStages, float* const* channels,
                   int numChannels, int numSamples, const MuffClipStage::Controls& controls) noexcept
{
    if (numChannels == 1)
        runWavefront<1, 1, symmetric, perSample> (lanes, design, numStages, channels, numSamples, controls);
    else if (perSample || numStages <= 2)
        runWavefront<2, 1, symmetric, perSample> (lanes, design, numStages, channels, numSamples, controls);
    else if constexpr (! perSample)
        runWavefront<2, 2, symmetric, false> (lanes, design, numStages, channels, numSamples, controls);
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
        yPrev[ch] = 0.0f;
        c[ch] = 0.0f;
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

    if (controls.symmetric)
    {
        if (perSample)
            runWavefront<true, true> (lanes, design, numStages, channels, numChannels, numSamples, run);
        else
            runWavefront<true, false> (lanes, design, numStages, channels, numChannels, numSamples, run);
    }
    else
    {
        if (perSample)
            runWavefront<false, true> (lanes, design, numStages, channels, numChannels, numSamples, run);
        else
            runWavefront<false, false> (lanes, design, numStages, channels, numChannels, numSamples, run);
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
