#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include "effects/OmegaProvider.h"
#include "effects/wdft/CapacitiveVoltageSourceT.h"
#include "effects/wdft/DiodePairT.h"
#include "effects/wdft/ResistorCapacitorParallelT.h"
#include "effects/wdft/ResistorCapacitorSeriesT.h"
#include "effects/wdft/ResistorT.h"
#include "effects/wdft/RtypeAdaptor.h"
#include "effects/wdft/WDFParallelT.h"

using namespace kvb::wdft;

namespace
{

/** A parent that only counts how often an impedance change reaches it. */
struct CountingParent : BaseWDF<float>
{
    void calcImpedance() override {}
    void propagateImpedanceChange() override { ++changes; }
    int changes = 0;
};

/** Root that holds the port at an ideal voltage v: b = 2v - a. */
template <typename Next>
struct IdealVoltageRoot
{
    explicit IdealVoltageRoot (Next& n) : next (n) {}
    void process (float v)
    {
        const auto a = next.reflected();
        next.incident (2.0f * v - a);
    }
    Next& next;
};

/** Root that leaves the port open: b = a. */
template <typename Next>
struct OpenCircuitRoot
{
    explicit OpenCircuitRoot (Next& n) : next (n) {}
    void process() { next.incident (next.reflected()); }
    Next& next;
};

/** The next element of a root under test: reflects a fixed wave at a fixed port resistance. */
struct WaveSource : BaseWDF<float>
{
    explicit WaveSource (float resistance) { R = resistance; G = 1.0f / R; }
    void calcImpedance() override {}
    float reflected() { return b; }
    void incident (float x) { a = x; }
};

/** Scattering matrix of a three-port parallel junction with the up port adapted. */
struct ParallelJunctionPolicy
{
    template <typename Matrix>
    static float calcImpedance (Matrix& S, const std::array<float, 2>& childR)
    {
        const float G[3] = { 1.0f / childR[0] + 1.0f / childR[1], 1.0f / childR[0], 1.0f / childR[1] };
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                S[(size_t) j][(size_t) k] = G[k] / G[0] - (j == k ? 1.0f : 0.0f);
        return 1.0f / G[0];
    }
};

/** Amplitude of the component at frequency f in x[start..end), by correlation. */
double amplitudeAt (const std::vector<float>& x, double f, double fs, size_t start)
{
    double s = 0.0, c = 0.0;
    for (size_t i = start; i < x.size(); ++i)
    {
        s += x[i] * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / fs);
        c += x[i] * std::cos (2.0 * juce::MathConstants<double>::pi * f * (double) i / fs);
    }
    return 2.0 * std::sqrt (s * s + c * c) / (double) (x.size() - start);
}
} // namespace

TEST (Wdft, ResistorTreeReflectsNothing)
{
    ResistorT<float> r1 (1000.0f), r2 (3000.0f);
    WDFParallelT<float, ResistorT<float>, ResistorT<float>> p (r1, r2);

    EXPECT_FLOAT_EQ (p.R, 750.0f);
    EXPECT_EQ (p.reflected(), 0.0f);
    p.incident (1.0f);
    EXPECT_EQ (r1.reflected(), 0.0f);
    EXPECT_EQ (r2.reflected(), 0.0f);
    // Both resistors see the junction voltage, half of the open-circuit wave pair.
    EXPECT_FLOAT_EQ (r1.voltage(), 0.5f);
    EXPECT_FLOAT_EQ (r2.voltage(), 0.5f);
}

TEST (Wdft, ResistanceChangePropagatesOnlyWhenItDiffers)
{
    CountingParent parent;
    ResistorT<float> r (1000.0f);
    ResistorCapacitorParallelT<float> rc (1000.0f, 1.0e-9f);
    r.parent = &parent;
    rc.parent = &parent;

    r.setResistanceValue (1000.0f);
    rc.setResistanceValue (1000.0f);
    EXPECT_EQ (parent.changes, 0);

    r.setResistanceValue (2000.0f);
    rc.setResistanceValue (2000.0f);
    EXPECT_EQ (parent.changes, 2);
    EXPECT_FLOAT_EQ (r.R, 2000.0f);

    // A rate setting always propagates.
    rc.prepare (48000.0f);
    EXPECT_EQ (parent.changes, 3);
}

TEST (Wdft, ResistorCapacitorPortsHaveTheirImpedance)
{
    // Driven by an ideal voltage at the corner frequency 1 / (2 pi R C), a series RC shows
    // |Z| = sqrt 2 R and a parallel RC R / sqrt 2; the current is (a - b) / (2 Rport).
    constexpr float Rv = 1000.0f, C = 1.0e-6f, fs = 48000.0f;
    const double f0 = 1.0 / (2.0 * juce::MathConstants<double>::pi * Rv * C);

    ResistorCapacitorSeriesT<float> series (Rv, C, fs);
    ResistorCapacitorParallelT<float> parallel (Rv, C, fs);
    EXPECT_FLOAT_EQ (series.R, Rv + 1.0f / (2.0f * C * fs));
    EXPECT_FLOAT_EQ (parallel.R, Rv * (1.0f / fs) / (1.0f / fs + 2.0f * Rv * C));

    IdealVoltageRoot<decltype (series)> seriesRoot (series);
    IdealVoltageRoot<decltype (parallel)> parallelRoot (parallel);

    std::vector<float> iSeries, iParallel;
    for (int n = 0; n < (int) fs; ++n)
    {
        const auto v = (float) std::sin (2.0 * juce::MathConstants<double>::pi * f0 * n / fs);
        seriesRoot.process (v);
        parallelRoot.process (v);
        iSeries.push_back ((series.a - series.b) / (2.0f * series.R));
        iParallel.push_back ((parallel.a - parallel.b) / (2.0f * parallel.R));
    }

    EXPECT_NEAR (1.0 / amplitudeAt (iSeries, f0, fs, 24000), std::sqrt (2.0) * Rv, 0.01 * Rv);
    EXPECT_NEAR (1.0 / amplitudeAt (iParallel, f0, fs, 24000), Rv / std::sqrt (2.0), 0.01 * Rv);
}

TEST (Wdft, CapacitiveSourceIntoResistorIsAHighPass)
{
    // Source and capacitor in series, loaded by a resistor: first-order high-pass at 1 / (2 pi R C).
    constexpr float Rv = 10.0e3f, C = 1.0e-6f, fs = 48000.0f;
    const double fc = 1.0 / (2.0 * juce::MathConstants<double>::pi * Rv * C);

    struct Case { double f; double expectedDb; };
    for (auto c : { Case { fc, -3.0103 }, Case { 10.0 * fc, -0.0432 }, Case { 0.1 * fc, -20.0432 } })
    {
        CapacitiveVoltageSourceT<float> vin (C, fs);
        ResistorT<float> r (Rv);
        WDFParallelT<float, decltype (vin), decltype (r)> p (vin, r);
        OpenCircuitRoot<decltype (p)> root (p);

        std::vector<float> out;
        const auto length = (int) (fs * 2.0f);
        for (int n = 0; n < length; ++n)
        {
            vin.setVoltage ((float) std::sin (2.0 * juce::MathConstants<double>::pi * c.f * n / fs));
            root.process();
            out.push_back (r.voltage());
        }

        EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (out, c.f, fs, (size_t) length / 2)), c.expectedDb, 0.05) << c.f;
    }
}

TEST (Wdft, RtypeAdaptorMatchesAParallelAdaptorWithoutDelay)
{
    // An R-type adaptor holding a parallel junction's matrix must give the parallel adaptor's
    // output sample for sample; a reflected wave taken from the previous scattering would lag.
    CapacitiveVoltageSourceT<float> vinA (1.0e-6f), vinB (1.0e-6f);
    ResistorT<float> rA (2200.0f), rB (2200.0f);
    WDFParallelT<float, decltype (vinA), decltype (rA)> reference (vinA, rA);
    RtypeAdaptor<float, 0, ParallelJunctionPolicy, decltype (vinB), decltype (rB)> rtype (vinB, rB);

    // Until an impedance change reaches it, the R-type adaptor has no matrix and reflects nothing.
    EXPECT_FLOAT_EQ (rtype.R, 1.0e-9f);
    EXPECT_EQ (rtype.reflected(), 0.0f);

    vinA.prepare (48000.0f);
    vinB.prepare (48000.0f);
    EXPECT_FLOAT_EQ (rtype.R, reference.R);
    EXPECT_EQ (rtype.getScatteringMatrix()[0][0], 0.0f);

    OpenCircuitRoot<decltype (reference)> rootA (reference);
    OpenCircuitRoot<decltype (rtype)> rootB (rtype);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int n = 0; n < 2000; ++n)
    {
        const auto x = dist (rng);
        vinA.setVoltage (x);
        vinB.setVoltage (x);
        rootA.process();
        rootB.process();
        ASSERT_NEAR (rB.voltage(), rA.voltage(), 1.0e-5f) << "sample " << n;
    }
}

TEST (Wdft, DiodePairSolvesTheDiodeEquation)
{
    // Port of resistance R driving two antiparallel diodes: i = 2 Is sinh (v / Vt) with
    // v = (a + b) / 2 and i = (a - b) / (2 R). Solved in double precision as the reference.
    constexpr double Is = 2.52e-9, Vt = 0.02585, R = 50000.0;

    WaveSource source ((float) R);
    DiodePairT<float, WaveSource, 1, zbd::OmegaProvider> diodes (source);
    diodes.setDiodeParameters ((float) Is, (float) Vt);

    source.b = 0.0f;
    diodes.process();
    EXPECT_EQ (diodes.b, 0.0f);

    for (double a : { 1.0e-4, 0.01, 0.1, 0.5, 1.0, 3.0, 10.0, -0.1, -1.0, -10.0 })
    {
        double v = 0.0;
        for (int it = 0; it < 200; ++it)
        {
            const auto f = v + R * 2.0 * Is * std::sinh (v / Vt) - a;
            const auto df = 1.0 + R * 2.0 * Is * std::cosh (v / Vt) / Vt;
            v -= std::clamp (f / df, -0.05, 0.05);
        }
        const auto expectedB = 2.0 * v - a;

        source.b = (float) a;
        diodes.process();
        EXPECT_NEAR (diodes.b, expectedB, 5.0e-3 + 1.0e-3 * std::abs (a)) << "a = " << a;
        EXPECT_EQ (source.a, diodes.b);
    }
}

TEST (OmegaProvider, FollowsTheWrightOmegaFunction)
{
    auto solve = [] (double x)
    {
        double w = x < 1.0 ? std::exp (x) : x - std::log (x);
        for (int i = 0; i < 60; ++i)
            w -= (w + std::log (w) - x) / (1.0 + 1.0 / w);
        return w;
    };

    double worstAbs = 0.0, worstRel = 0.0;
    for (double x = -10.0; x <= 100.0; x += 0.01)
    {
        const auto expected = solve (x);
        const auto error = std::abs ((double) zbd::OmegaProvider::omega ((float) x) - expected);
        worstAbs = std::max (worstAbs, error);
        worstRel = std::max (worstRel, error / expected);
    }

    // One refinement of the cheap guess: a few hundredths at worst, as the diode model expects.
    EXPECT_LT (worstAbs, 0.05);
    EXPECT_LT (worstRel, 0.04);
}

TEST (OmegaProvider, BelowTheCubicRangeItIsTheFastExponential)
{
    for (float x : { -3.35f, -5.0f, -20.0f, -80.0f })
        EXPECT_NEAR (zbd::OmegaProvider::omega (x) / std::exp (x), 1.0f, 1.0e-3f) << x;

    EXPECT_TRUE (std::isfinite (zbd::OmegaProvider::omega (-1.0e30f)));
    EXPECT_TRUE (std::isfinite (zbd::OmegaProvider::omega (1.0e30f)));
}
