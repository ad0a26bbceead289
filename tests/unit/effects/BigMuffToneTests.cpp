/*
 * Checks a tone filter against the analog network it models, by measuring impulse responses and by
 * comparing whole output buffers. The expected magnitudes come from component values through a
 * second-order transfer function, and the measured ones from a Fourier sum over the node's output.
 * The other tests run a signal in two halves through one node and change a parameter between them,
 * so filter state carries across the change. Those comparisons are exact, sample for sample.
 */
#include <gtest/gtest.h>
#include <complex>
#include "effects/BigMuffTone.h"
#include "support/EffectTestUtils.h"

using zbd::BigMuffTone;
using kztest::setParameter;

namespace
{
constexpr double fs = 48000.0;

/** The network's analog response at angular frequency w, from its component values. */
double analogMagnitude (const BigMuffTone::ToneStackValues& s, double t, double m, double w)
{
    // The tone position splits Rtone in two: t = 0.25 gives ra = 0.75 Rtone and rb = 0.25 Rtone.
    // Their sum stays Rtone, which is why the denominator below does not depend on t.
    const double rm = s.Rmid0 + m * s.Rmid1, ra = (1.0 - t) * s.Rtone, rb = t * s.Rtone;
    const double p = (double) s.C1 * s.C2 * rm * s.R1, q = (double) s.C2 * rm * (s.R1 + s.Rtone);
    const std::complex<double> jw (0.0, w);
    const auto num = rb * p * jw * jw + q * jw + (ra + rm);
    const auto den = (double) s.Rtone * p * jw * jw + ((s.Rtone + rm) * s.R1 * s.C1 + q) * jw + (s.R1 + rm + s.Rtone);
    return std::abs (num / den);
}

/** Magnitude of the DFT of an impulse response at normalised angular frequency w. */
double responseAt (const std::vector<float>& h, double w)
{
    std::complex<double> sum;
    // A direct sum at one frequency, so w need not fall on a DFT bin. At w = 0 it is the plain sum
    // of the samples, at w = pi the sum with alternating signs.
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);
    return std::abs (sum);
}

// The length must outlast the filter's decay, because a cut-off tail would be an error in
// responseAt. 16384 samples are about 0.34 s at 48 kHz.
std::vector<float> impulseResponse (BigMuffTone& node, size_t length = 16384)
{
    std::vector<float> x (length, 0.0f);
    x[0] = 1.0f;
    return kztest::runMono (node, x);
}
} // namespace

TEST (BigMuffTone, DefaultCentreFrequencyIsAbout859Hz)
{
    EXPECT_NEAR (BigMuffTone::centreFrequency (0.5f, BigMuffTone::toneStacks[2]), 859.0f, 1.0f);
    // The centre is the geometric mean of two RC corners, about 1809 Hz and 408 Hz: sqrt (1809 *
    // 408) is about 859.
    EXPECT_NEAR (BigMuffTone::centreFrequency (0.5f, BigMuffTone::toneStacks[2]),
                 std::sqrt (1.0 / (2.0 * juce::MathConstants<double>::pi * 22000.0 * 4.0e-9) / (2.0 * juce::MathConstants<double>::pi * 39000.0 * 10.0e-9)), 0.05);
}

TEST (BigMuffTone, ResponseAtDcCentreAndNyquistMatchesTheNetwork)
{
    for (int type : { 2, 4, 6 })
        for (float tone : { 0.0f, 0.5f, 1.0f })
            for (float mids : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (::testing::Message() << "type " << type << " tone " << tone << " mids " << mids);
                const auto& set = BigMuffTone::toneStacks[(size_t) type];
                BigMuffTone node (nullptr);
                // All three are set before prepare, since the impulse is the very first sample and
                // a parameter still moving would not give the response of one fixed filter.
                setParameter (node, BigMuffTone::typeId, (float) type);
                setParameter (node, BigMuffTone::toneId, tone);
                setParameter (node, BigMuffTone::midsId, mids);
                node.prepare (fs, 512);
                const auto h = impulseResponse (node);

                const double rm = set.Rmid0 + mids * set.Rmid1, ra = (1.0 - tone) * set.Rtone;
                // With w = 0 every capacitor term of analogMagnitude drops out and this ratio of
                // resistances remains.
                const auto dc = (ra + rm) / (set.R1 + rm + set.Rtone);
                const auto w0 = 2.0 * juce::MathConstants<double>::pi * BigMuffTone::centreFrequency (mids, set);
                const auto g = (double) BigMuffTone::outputGain;

                EXPECT_NEAR (responseAt (h, 0.0), g * dc, g * dc * 1.0e-3);
                // For infinite w the analog ratio tends to rb / Rtone, which is the tone value.
                // The tolerance is absolute because tone 0 expects exactly 0, where a relative one
                // would shrink to nothing.
                EXPECT_NEAR (responseAt (h, juce::MathConstants<double>::pi), g * tone, 1.0e-3);
                // Pre-warped at the centre, so the digital response there equals the analog one.
                const auto centre = analogMagnitude (set, tone, mids, w0);
                // Dividing by fs turns radians per second into the radians per sample responseAt
                // takes.
                EXPECT_NEAR (responseAt (h, w0 / fs), g * centre, g * centre * 1.0e-3);
            }
}

TEST (BigMuffTone, TypeSelectsTheComponentSetAtTheNextBlock)
{
    auto x = kztest::sine (300.0, fs, 0.5, 2048);
    auto outputFor = [&] (int firstType, int secondType)
    {
        BigMuffTone node (nullptr);
        setParameter (node, BigMuffTone::typeId, (float) firstType);
        // The block size equals half the signal, so the type change falls exactly between two
        // blocks.
        node.prepare (fs, 1024);
        std::vector<float> first (x.begin(), x.begin() + 1024), second (x.begin() + 1024, x.end());
        auto y = kztest::runMono (node, first, 1024);
        setParameter (node, BigMuffTone::typeId, (float) secondType);
        auto y2 = kztest::runMono (node, second, 1024);
        y.insert (y.end(), y2.begin(), y2.end());
        return y;
    };

    const auto same = outputFor (2, 2);
    EXPECT_EQ (outputFor (10, 10), same);          // sets 2 and 10 are the same circuit
    const auto switched = outputFor (2, 0);        // set 0 differs from 2 and 10 only in R1
    EXPECT_TRUE (std::equal (same.begin(), same.begin() + 1024, switched.begin()));
    // Sample 1500 lies 476 samples into the second block, after the change of type.
    EXPECT_GT (std::abs (switched[1500] - same[1500]), 1.0e-3f);
}

TEST (BigMuffTone, StereoChannelsAreFilteredAlikeWithTheirOwnState)
{
    // The channels differ in frequency and level, so state leaking from one to the other would
    // change the output.
    const auto left = kztest::sine (200.0, fs, 0.5, 4096), right = kztest::sine (3000.0, fs, 0.25, 4096);

    auto runWithToneMove = [] (BigMuffTone& node, kztest::Channels in)
    {
        node.prepare (fs, 512);
        std::vector<std::vector<float>> firstHalf, secondHalf;
        for (auto& ch : in)
        {
            firstHalf.emplace_back (ch.begin(), ch.begin() + 2048);
            secondHalf.emplace_back (ch.begin() + 2048, ch.end());
        }
        auto a = kztest::run (node, firstHalf);
        setParameter (node, BigMuffTone::toneId, 0.9f); // ramps per sample in the next blocks
        auto b = kztest::run (node, secondHalf);
        for (size_t ch = 0; ch < a.size(); ++ch)
            a[ch].insert (a[ch].end(), b[ch].begin(), b[ch].end());
        return a;
    };

    // Separate nodes start with fresh state. Exact equality also requires the tone ramp to advance
    // equally for one channel and for two.
    BigMuffTone stereo (nullptr), monoLeft (nullptr), monoRight (nullptr);
    const auto both = runWithToneMove (stereo, { left, right });
    EXPECT_EQ (both[0], runWithToneMove (monoLeft, { left })[0]);
    EXPECT_EQ (both[1], runWithToneMove (monoRight, { right })[0]);
}
