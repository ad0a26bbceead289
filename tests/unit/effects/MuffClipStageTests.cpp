/*
 * Compares a diode clipping stage with a plain solve that applies the circuit equations sample by
 * sample, in float at the base rate and in double at 16 times that rate. The stage works in place,
 * so signals are copied or regenerated where the dry input is needed afterwards. Agreement with
 * the plain solve is judged within a tolerance, while a cascade must equal stages run one by one
 * exactly. The remaining tests cover what the plain solve cannot vouch for: inversion, and staying
 * finite or recovering after extreme input.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>
#include "effects/MuffClipStage.h"

namespace
{
/** The stage exactly as the circuit equations state it, one channel, plain maths in the
    precision the stage uses at its rate. */
template <typename Real>
struct PlainStage
{
    // Coupling filter coefficients, then its previous input and output.
    Real b0, b1, a1, x1 = 0, u1 = 0;
    // yPrev seeds the next sample's iteration, and c carries the capacitor's state from one sample
    // to the next.
    Real yPrev = 0, c = 0;

    explicit PlainStage (float fs)
    {
        kvb::FirstOrderFilter coupling;
        coupling.setCouplingNetwork (fs);
        b0 = coupling.getB0();
        b1 = coupling.getB1();
        a1 = coupling.getA1();
    }

    // Filters the input, then finds the output y by Newton's method, starting from the previous
    // output. The iteration count is fixed with no convergence test, so it has to match the
    // stage's for the results to be comparable. kpIn and knIn have no effect when symmetric is
    // true.
    float step (float input, float dIn, float kpIn, float knIn, bool symmetric, int iterations)
    {
        const Real x = input, d = dIn, kp = kpIn, kn = knIn;
        const Real u = b0 * x + b1 * x1 - a1 * u1;
        x1 = x;
        u1 = u;
        auto y = yPrev;

        for (int i = 0; i < iterations; ++i)
        {
            // Everything is measured from the 0.7 bias: at y = 0.7 the symmetric diode term is
            // zero.
            const Real v = y - Real (0.7);
            Real diode, slope;

            if (symmetric)
            {
                // One exponential gives both sinh, as (e - 1/e) / 2, and cosh for its derivative.
                // The slope factor is 5.04e-9 / 0.02585, so slope already includes the 5.04e-9
                // that diode still lacks.
                const Real e = std::exp (v / Real (0.02585f));
                diode = (e - 1 / e) * Real (0.5);
                slope = Real (1.9497098e-7) * (e + 1 / e) * Real (0.5);
            }
            else
            {
                // Each half has its own steepness. With kp = kn = 1 / 0.02585 this is the
                // symmetric law again; with kp = 0 the first half is a constant 0.5 and adds no
                // slope.
                const Real ep = std::exp (kp * v), en = std::exp (-kn * v);
                diode = Real (0.5) * ep - Real (0.5) * en;
                slope = Real (5.04e-9) * (kp * Real (0.5) * ep + kn * Real (0.5) * en);
            }

            const Real current = Real (5.04e-9) * diode + v / Real (470000) + d * v - c;
            const Real f = Real (-66.666664) * (Real (100000) * current + u) - y;
            // The derivative of f with respect to y, where 2.1276596e-6 is 1 / 470000. For
            // non-negative d, kp and kn the bracket is never negative, so fp is at most -1 and the
            // division below cannot be by zero.
            const Real fp = Real (-66.666664) * Real (100000) * (slope + Real (2.1276596e-6) + d) - 1;
            y = y - f / fp;
        }

        yPrev = y;
        // Trapezoidal update: the capacitor current was d * v - c, and adding d * v gives the next
        // c. It needs the final y, so it comes after the loop.
        c = 2 * (y - Real (0.7)) * d - c;
        return static_cast<float> (y);
    }
};

std::vector<float> sine (int n, float amplitude, float hz, float fs)
{
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t> (i)] = amplitude * std::sin (6.2831853f * hz * static_cast<float> (i) / fs);
    return v;
}

constexpr float fs = 48000.0f;
const float dDrive = 4.7e-10f * 2.0f * fs;

/** 16x oversampling of 48 kHz: the stage solves in double precision there. */
constexpr float highFs = 16.0f * fs;
// Keeps the two rates on opposite sides of the precision switch; otherwise one of the two solvers
// would go untested.
static_assert (highFs > zbd::MuffClipStage::doublePrecisionAbove && fs < zbd::MuffClipStage::doublePrecisionAbove);

struct SolveCase
{
    bool symmetric;
    float kp, kn;
    int iterations;
    float amplitude;
};

/** Largest relative deviation of a stage from the plain solve over a sine. */
template <typename Real>
float worstDeviationFromPlain (const SolveCase& k, float rate)
{
    const auto d = 4.7e-10f * 2.0f * rate;
    // The frequency scales with the rate, so both rates get the same 22 cycles in 4800 samples:
    // 220 Hz at 48 kHz, 3520 Hz at 768 kHz.
    auto signal = sine (4800, k.amplitude, 220.0f * rate / fs, rate);
    zbd::MuffClipStage stage;
    stage.prepare (rate);
    PlainStage<Real> plain (rate);

    zbd::MuffClipStage::Controls controls;
    controls.symmetric = k.symmetric;
    controls.iterations = k.iterations;
    controls.d = d;
    controls.kp = k.kp;
    controls.kn = k.kn;

    auto out = signal;
    float* channels[] = { out.data() };
    stage.process (channels, 1, static_cast<int> (out.size()), controls);

    auto worst = 0.0f;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        auto expected = plain.step (signal[i], d, k.kp, k.kn, k.symmetric, k.iterations);
        // std::max would drop a NaN expectation, so a broken plain solve returns infinity and
        // fails the caller's bound.
        if (! std::isfinite (expected))
            return INFINITY;
        // The error is absolute for outputs up to 1 and relative above: 1e-5 off at 0.5 counts as
        // 1e-5, at 4 as 2.5e-6.
        worst = std::max (worst, std::abs (out[i] - expected) / std::max (1.0f, std::abs (expected)));
    }
    return worst;
}
} // namespace

TEST (MuffClipStage, FollowsThePlainSolveForBothLawsAndIterationCounts)
{
    const SolveCase cases[] = {
        { true, 0, 0, 4, 0.3f }, { true, 0, 0, 8, 1.0f },
        { false, 1.0f / 0.02585f, 1.0f / 0.02585f, 4, 0.5f },
        { false, 2.0f / 0.02585f, 0.5f / 0.02585f, 8, 0.8f },
        { false, 0.0f, 1.0f / 0.02585f, 4, 0.5f },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (::testing::Message() << "symmetric " << k.symmetric << " kp " << k.kp << " N " << k.iterations);
        EXPECT_LT (worstDeviationFromPlain<float> (k, fs), 2.0e-5f);
        // Outputs are floats even here, so 3.0e-7 allows only about two and a half float epsilons.
        EXPECT_LT (worstDeviationFromPlain<double> (k, highFs), 3.0e-7f);
    }
}

TEST (MuffClipStage, CascadeEqualsStagesRunOneAfterAnother)
{
    // Both precisions: their lanes are laid out differently in the registers.
    for (auto rate : { fs, highFs })
    for (int numChannels : { 1, 2 })
        for (int numStages = 1; numStages <= 4; ++numStages)
            for (int blockSize : { 1, 3, 64 })
            {
                SCOPED_TRACE (::testing::Message() << rate << " Hz, " << numChannels << " ch, " << numStages << " stages, block " << blockSize);
                zbd::MuffClipStage a[4], b[4];
                zbd::MuffClipStage* cascade[4];
                for (int s = 0; s < 4; ++s)
                {
                    a[s].prepare (rate);
                    b[s].prepare (rate);
                    cascade[s] = &a[s];
                }

                zbd::MuffClipStage::Controls controls;
                controls.d = 4.7e-10f * 2.0f * rate;
                auto left = sine (640, 0.7f, 330.0f * rate / fs, rate), right = sine (640, 0.4f, 97.0f * rate / fs, rate);
                auto left2 = left, right2 = right;

                for (int start = 0; start < 640; start += blockSize)
                {
                    // The last block may be short: 640 samples in blocks of 3 leave a single one.
                    auto n = std::min (blockSize, 640 - start);
                    float* one[] = { left.data() + start, right.data() + start };
                    float* two[] = { left2.data() + start, right2.data() + start };
                    zbd::MuffClipStage::processCascade (cascade, numStages, one, numChannels, n, controls);
                    // Each stage finishes the block before the next starts, and its history must
                    // carry over to the following block.
                    for (int s = 0; s < numStages; ++s)
                        b[s].process (two, numChannels, n, controls);
                }

                // Exact equality on purpose: the cascade may not change even the rounding.
                EXPECT_EQ (left, left2);
                EXPECT_EQ (right, right2);
            }
}

TEST (MuffClipStage, EveryStageInvertsItsInput)
{
    zbd::MuffClipStage stage;
    stage.prepare (fs);
    zbd::MuffClipStage::Controls controls;
    controls.d = dDrive;

    // Let the bias settle, then compare the output's swing against a slow input swing.
    std::vector<float> silence (48000, 0.0f);
    float* ch[] = { silence.data() };
    stage.process (ch, 1, 48000, controls);
    auto rest = silence.back();

    // The same stage continues from its settled state, and only the first sample after the small
    // step is compared with rest.
    std::vector<float> step (480, 0.001f);
    float* st[] = { step.data() };
    stage.process (st, 1, 480, controls);
    EXPECT_LT (step[0] - rest, 0.0f);
}

TEST (MuffClipStage, HugeAndNonFiniteInputsLeaveAFiniteStage)
{
    const float levels[] = { 16.0f, 1.0e4f, 1.0e20f, 3.0e38f, INFINITY, NAN };

    for (auto rate : { fs, highFs })
    for (auto symmetric : { true, false })
        for (auto level : levels)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, level " << level << " symmetric " << symmetric);
            zbd::MuffClipStage stage;
            stage.prepare (rate);
            zbd::MuffClipStage::Controls controls;
            controls.symmetric = symmetric;
            controls.d = 4.7e-10f * 2.0f * rate;
            controls.kp = 2.0f / 0.02585f;
            controls.kn = 0.0f;

            std::vector<float> block (256);
            // Flips sign every 16 samples. At 3.0e38 the jump between the two levels is itself
            // larger than a float can hold.
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = (i / 16) % 2 == 0 ? level : -level;
            float* ch[] = { block.data() };
            stage.process (ch, 1, 256, controls);

            if (std::isfinite (level))
            {
                for (auto x : block)
                    ASSERT_TRUE (std::isfinite (x));
            }

            // Must run before the quiet block, since a non-finite history would otherwise feed
            // into each later sample.
            stage.resetIfNotFinite();
            std::vector<float> quiet (4800, 0.0f);
            float* q[] = { quiet.data() };
            stage.process (q, 1, 4800, controls);
            EXPECT_TRUE (std::isfinite (quiet.back()));
            EXPECT_TRUE (std::isfinite (stage.getOutputHistory (0)));
            EXPECT_TRUE (std::isfinite (stage.getCapacitorHistory (0)));
        }
}

TEST (MuffClipStage, PerSampleControlsFollowThePlainSolve)
{
    constexpr int n = 2400;

    // The plain solve is in the precision the stage uses at the rate.
    auto check = [] (auto plainAtRate, float rate, float tolerance)
    {
        const auto dAtRate = 4.7e-10f * 2.0f * rate;
        std::vector<float> d (n), kp (n), kn (n);
        for (int i = 0; i < n; ++i)
        {
            const auto r = (float) i / (float) n;
            // Sweeps d from 0.2 to nearly 2 times its nominal value while kp falls and kn rises.
            // Halfway, r = 0.5 gives 1.1 times d, 1.25 / 0.02585 for kp and 1 / 0.02585 for kn.
            d[(size_t) i] = dAtRate * (0.2f + 1.8f * r);
            kp[(size_t) i] = (2.0f - 1.5f * r) / 0.02585f;
            kn[(size_t) i] = (0.5f + r) / 0.02585f;
        }

        for (int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, " << numChannels << " ch");
            zbd::MuffClipStage stage;
            stage.prepare (rate);
            // A fresh copy for each channel count, because step() changes its history.
            auto plain = plainAtRate;
            zbd::MuffClipStage::Controls controls;
            controls.symmetric = false;
            controls.dPerSample = d.data();
            controls.kpPerSample = kp.data();
            controls.knPerSample = kn.data();

            const auto hz = 150.0f * rate / fs;
            auto left = sine (n, 0.6f, hz, rate), right = left;
            float* channels[] = { left.data(), right.data() };
            stage.process (channels, numChannels, n, controls);

            for (size_t i = 0; i < (size_t) n; ++i)
            {
                // The buffer now holds output, so the input is recomputed with the same expression
                // as in sine().
                auto x = 0.6f * std::sin (6.2831853f * hz * (float) i / rate);
                auto expected = plain.step (x, d[i], kp[i], kn[i], false, 4);
                ASSERT_NEAR (left[i], expected, tolerance * std::max (1.0f, std::abs (expected))) << i;
                if (numChannels == 2)
                {
                    ASSERT_EQ (right[i], left[i]) << i;
                }
            }
        }
    };

    check (PlainStage<float> (fs), fs, 2.0e-5f);
    check (PlainStage<double> (highFs), highFs, 3.0e-7f);
}

TEST (MuffClipStage, LoudInputThatBreaksThePlainSolveStaysFinite)
{
    // A hot square wave (a boost before the fuzz): the plain solve overflows its exponentials
    // and never recovers; the guarded one stays finite and settles back to the plain result.
    std::vector<float> input (4800, 0.0f);
    for (size_t i = 0; i < 2400; ++i)
        input[i] = (i / 120) % 2 == 0 ? 16.0f : -16.0f;

    PlainStage<float> plain (fs);
    // Confirms the input is harsh enough. A float exp overflows past about 88.7, here when v
    // exceeds roughly 2.3; infinity over infinity then gives NaN, which stays in yPrev and c.
    auto plainBroke = false;
    for (auto x : input)
        plainBroke |= ! std::isfinite (plain.step (x, dDrive, 0, 0, true, 4));
    EXPECT_TRUE (plainBroke);

    zbd::MuffClipStage stage;
    stage.prepare (fs);
    zbd::MuffClipStage::Controls controls;
    controls.d = dDrive;
    auto out = input;
    float* ch[] = { out.data() };
    stage.process (ch, 1, 4800, controls);
    for (auto y : out)
        ASSERT_TRUE (std::isfinite (y));

    // Quiet again: a fresh plain solve and the guarded stage reach the same resting point.
    PlainStage<float> fresh (fs);
    std::vector<float> quiet (48000, 0.0f);
    float rest = 0.0f;
    for (auto x : quiet)
        rest = fresh.step (x, dDrive, 0, 0, true, 4);
    float* q[] = { quiet.data() };
    // No reset in between: the stage has to find the resting point from the state the loud input
    // left.
    stage.process (q, 1, 48000, controls);
    EXPECT_NEAR (quiet.back(), rest, 1.0e-4f);
}
