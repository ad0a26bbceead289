/*
 * Tests the fuzz effects from the inside out: the first-order filters and the smoothed parameter,
 * the signal path built around the clipping, the clipping stage, and then the complete nodes.
 * Signals are mostly sines long enough for the first part to be skipped, so that settled peaks and
 * correlations are compared instead of start-up transients. The order of setParameter and prepare
 * matters throughout: a value set before prepare is in force from the first sample, one set after
 * it takes effect while audio runs.
 */
#include <gtest/gtest.h>
#include <complex>
#include "effects/BigMuffDrive.h"
#include "effects/FirstOrderFilter.h"
#include "effects/MuffClipper.h"
#include "effects/MuffSignalPath.h"
#include "effects/SmoothedParamSource.h"
#include "support/AllocationCounter.h"
#include "support/EffectTestUtils.h"

using zbd::BigMuffDrive;
using zbd::MuffClipper;
using zbd::MuffSignalPath;
using kztest::setParameter;

namespace
{
constexpr double fs = 48000.0;

// Evaluates |b0 + b1 z| / |1 + a1 z| with z = e^(-j 2 pi f / rate), so a1 has to be stored with
// the sign it has in the denominator. At 0 Hz z is 1 and at half the rate it is -1.
double magnitude (const kvb::FirstOrderFilter& f, double hz, double rate)
{
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
    return std::abs (((double) f.getB0() + (double) f.getB1() * z1) / (1.0 + (double) f.getA1() * z1));
}

/** Correlation of two equally long signals from index `from` on. */
double correlation (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = from; i < a.size(); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    // The tiny term keeps silence from dividing 0 by 0; the result is then 0.
    return ab / std::sqrt (aa * bb + 1.0e-30);
}
} // namespace

TEST (FirstOrderFilter, DesignsHaveTheirCornersAndLimits)
{
    for (double rate : { 22050.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        kvb::FirstOrderFilter f;
        f.setLowPass (3000.0f, (float) rate);
        EXPECT_NEAR (magnitude (f, 0.0, rate), 1.0, 1.0e-6);
        // At its corner a first-order filter passes sqrt(0.5) of the amplitude, or about -3 dB.
        EXPECT_NEAR (magnitude (f, 3000.0, rate), std::sqrt (0.5), 1.0e-4);

        f.setHighPass16Hz ((float) rate);
        EXPECT_NEAR (magnitude (f, 0.0, rate), 0.0, 1.0e-6);
        EXPECT_NEAR (magnitude (f, 16.0, rate), std::sqrt (0.5), 1.0e-3);
        EXPECT_NEAR (magnitude (f, rate / 2.0, rate), 1.0, 1.0e-5);

        // 0.01 s / (1 + 0.011 s): no DC, 0.01 / 0.011 at the top.
        f.setCouplingNetwork ((float) rate);
        EXPECT_NEAR (magnitude (f, 0.0, rate), 0.0, 1.0e-6);
        EXPECT_NEAR (magnitude (f, rate / 2.0, rate), 0.01 / 0.011, 1.0e-5);
    }
}

TEST (SmoothedParamSource, RampsInTheMappedQuantity)
{
    kvb::PercentParameter p (juce::ParameterID { "x", 0 }, {}, 0.0f, true);
    zbd::SmoothedParamSource source (p);
    // The ramp runs on the mapped value, not on the parameter: at 1000 Hz a parameter of 0 maps to
    // 1000 and one of 1 to 2000.
    source.setMapping ([] (float v, double rate) { return (v + 1.0f) * (float) rate; });
    source.prepare (1000.0, 64);
    EXPECT_FLOAT_EQ (source.getCurrentValue(), 1000.0f);

    source.nextBlock (64);
    EXPECT_FALSE (source.isRamping());
    EXPECT_FLOAT_EQ (source.getValue (10), 1000.0f);

    p.setValueNotifyingHost (p.convertTo0to1 (1.0f)); // mapped 2000: 50 steps of 20
    source.nextBlock (40);
    ASSERT_TRUE (source.isRamping());
    EXPECT_FLOAT_EQ (source.getValue (0), 1020.0f);
    // After 40 of the 50 steps: 1000 + 40 * 20 = 1800. Index 0 already includes the first step,
    // hence 1020 above.
    EXPECT_FLOAT_EQ (source.getValue (39), 1800.0f);

    // The last 10 steps end at index 9 and the target is held for the rest. The block still counts
    // as ramping as a whole; only the next one is reported as constant.
    source.nextBlock (40);
    EXPECT_TRUE (source.isRamping());
    EXPECT_FLOAT_EQ (source.getValue (9), 2000.0f);
    EXPECT_FLOAT_EQ (source.getValue (39), 2000.0f);

    source.nextBlock (40);
    EXPECT_FALSE (source.isRamping());
    EXPECT_FLOAT_EQ (source.getValue (0), 2000.0f);
}

//==============================================================================
TEST (MuffSignalPath, ParameterMapsAtTheirDefaults)
{
    EXPECT_NEAR (MuffSignalPath::cutoffForHarmonics (0.5f), 1200.0f, 0.05f);
    EXPECT_NEAR (MuffSignalPath::cutoffForHarmonics (0.65f), 3059.0f, 1.0f);
    EXPECT_NEAR (MuffSignalPath::gainForSustain (0.5f), 1.0f, 1.0e-5f);
    EXPECT_NEAR (MuffSignalPath::dbForLevel (0.5f), -9.0f, 1.0e-4f);
    EXPECT_NEAR (MuffSignalPath::dbForLevel (0.65f), -5.76f, 0.005f);
    EXPECT_NEAR (MuffSignalPath::outputGainForLevel (0.65f), 2.3003f, 5.0e-4f);
    // Exactly zero and not just a very low level, so that the control at its minimum can silence
    // the output completely.
    EXPECT_EQ (MuffSignalPath::outputGainForLevel (0.0f), 0.0f);
}

TEST (MuffSignalPath, PreFilterStaysBelowNyquistAtEveryRate)
{
    struct Case { double rate; float harmonics; float cutoff; };
    // The cutoff is limited to the lower of 22 kHz and 0.45 times the rate: 9922.5 Hz at 22.05 kHz
    // and 21600 Hz at 48 kHz, while at 96 kHz the fixed 22 kHz applies. The last case lies below
    // both limits and must stay as mapped.
    const Case cases[] = { { 22050.0, 1.0f, 0.45f * 22050.0f }, { 32000.0, 1.0f, 0.45f * 32000.0f },
                           { 48000.0, 1.0f, 0.45f * 48000.0f }, { 96000.0, 1.0f, 22000.0f },
                           { 22050.0, 0.65f, MuffSignalPath::cutoffForHarmonics (0.65f) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        MuffClipper node (nullptr);
        setParameter (node, MuffClipper::harmonicsId, c.harmonics);
        node.prepare (c.rate, 256);
        EXPECT_NEAR (node.getSignalPath().getCutoff(), c.cutoff, c.cutoff * 1.0e-5f);

        // A sweep of "harmonics" up to the top stays finite and settles.
        setParameter (node, MuffClipper::harmonicsId, 0.0f);
        // A tenth of a second of silence lets the cutoff reach the bottom, so the noise that
        // follows goes through the full sweep upwards.
        kztest::runMono (node, std::vector<float> ((size_t) c.rate / 10, 0.0f), 256);
        setParameter (node, MuffClipper::harmonicsId, 1.0f);
        const auto y = kztest::runMono (node, kztest::testSignal (kztest::Shape::noise, 1.0f, c.rate, (size_t) c.rate / 5), 256);
        EXPECT_TRUE (kztest::allFinite (y));
        EXPECT_NEAR (node.getSignalPath().getCutoff(), std::min (22000.0f, 0.45f * (float) c.rate), 1.0f);
    }
}

TEST (MuffSignalPath, FrontFiltersAndBackAppliesTheInvertedLevel)
{
    // Sustain at 0.5 means a gain of 1, so what the front section takes off at the cutoff is the
    // filter's sqrt(0.5) alone.
    kvb::PercentParameter sustain ({ "s", 0 }, {}, 0.5f), harmonics ({ "h", 0 }, {}, 0.65f), level ({ "l", 0 }, {}, 0.65f);
    MuffSignalPath path (sustain, harmonics, level);
    path.prepare (fs, -1.0f);
    const auto cutoff = MuffSignalPath::cutoffForHarmonics (0.65f);

    auto x = kztest::sine (cutoff, fs, 1.0, 9600);
    float* ch[] = { x.data() };
    path.processFront (ch, 1, 9600);
    EXPECT_NEAR (kztest::peak (x, 4800), std::sqrt (0.5f), 2.0e-3f);

    auto y = kztest::sine (1000.0, fs, 0.1, 9600);
    const auto in = y;
    float* ych[] = { y.data() };
    path.processBack (ych, 1, 9600, -1.0f);
    // Level 0.65 gives a gain of 2.3003, so a peak of 0.1 becomes about 0.23; the sign shows only
    // in the correlation with the input.
    EXPECT_NEAR (kztest::peak (y, 4800), 0.1f * 2.3003f, 1.0e-3f);
    EXPECT_LT (correlation (in, y, 4800), -0.999);
}

//==============================================================================
TEST (MuffClipper, ClipOneAtMinusOneLeavesOneHalfWaveUnclipped)
{
    // Swing of the stage output above and below its resting point, for two input levels.
    auto swings = [] (float clip1, float amplitude)
    {
        zbd::MuffClipStage stage;
        stage.prepare (fs);
        zbd::MuffClipStage::Controls controls;
        controls.symmetric = false;
        controls.kp = MuffClipper::slopeForClip (clip1, fs);
        controls.kn = MuffClipper::slopeForClip (0.0f, fs);
        controls.d = MuffClipper::capacitanceTermForSmoothing (0.0f, fs);

        // Half a second of silence settles the stage on its resting value. The stage keeps its
        // state for the sine that follows, and both swings are measured from that last silent
        // sample.
        std::vector<float> rest (24000, 0.0f);
        float* r[] = { rest.data() };
        stage.process (r, 1, 24000, controls);

        auto y = kztest::sine (220.0, fs, amplitude, 24000);
        float* ch[] = { y.data() };
        stage.process (ch, 1, 24000, controls);
        const auto [lo, hi] = std::minmax_element (y.begin() + 12000, y.end());
        return std::pair<float, float> { *hi - rest.back(), rest.back() - *lo };
    };

    const auto [upClipped, downClipped] = swings (0.0f, 0.2f);
    const auto [upClipped2, downClipped2] = swings (0.0f, 0.4f);
    // Doubling the input would double an unclipped swing; a ratio below 1.3 shows that the diodes
    // hold this side back.
    EXPECT_LT (upClipped2 / upClipped, 1.3f);
    EXPECT_LT (downClipped2 / downClipped, 1.3f);

    // kp = 0: the positive diode term is constant, so the upper swing grows with the input.
    const auto [up, down] = swings (-1.0f, 0.2f);
    const auto [up2, down2] = swings (-1.0f, 0.4f);
    EXPECT_NEAR (up2 / up, 2.0f, 0.2f);
    EXPECT_LT (down2 / down, 1.3f);
}

TEST (MuffClipper, LevelAtZeroMutes)
{
    MuffClipper node (nullptr);
    node.prepare (fs, 512);
    setParameter (node, MuffClipper::levelId, 0.0f);
    const auto y = kztest::runMono (node, kztest::sine (220.0, fs, 1.0, 4800));
    // Sample 960 is 20 ms at 48 kHz, the end of the ramp; from there on the output must be exactly
    // zero.
    EXPECT_EQ (kztest::peak (y, 960), 0.0f);
    EXPECT_GT (kztest::peak (y), 0.0f); // the 20 ms ramp
}

//==============================================================================
TEST (BigMuffDrive, OverallPolarityFollowsTheInputForEveryStageCount)
{
    for (int stages = 1; stages <= 4; ++stages)
    {
        SCOPED_TRACE (stages);
        BigMuffDrive node (nullptr);
        // The parameter counts from 0, so 1 to 4 stages are the values 0 to 3.
        setParameter (node, BigMuffDrive::numStagesId, (float) stages - 1.0f);
        setParameter (node, BigMuffDrive::sustainId, 0.0f);
        node.prepare (fs, 512);
        EXPECT_EQ (node.getNumStages(), stages);

        // Small enough to stay out of the clipping, so the shape survives.
        const auto x = kztest::sine (200.0, fs, 1.0e-5, 24000);
        const auto y = kztest::runMono (node, x);
        // Odd and even stage counts must come out with the same sign. The limit is only 0.5
        // because the filters shift the phase even when the polarity is right.
        EXPECT_GT (correlation (x, y, 12000), 0.5);
    }
}

TEST (BigMuffDrive, StageChangeWarmsUpInsideTheBlockWithoutAllocating)
{
    BigMuffDrive node (nullptr);
    node.prepare (fs, 512);
    const auto x = kztest::sine (196.0, fs, 0.3, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, x.data(), 512);

    // Set after prepare, so the change to 3 stages is first seen inside the process call below,
    // which may not allocate to make it.
    setParameter (node, BigMuffDrive::numStagesId, 2.0f); // 3 stages
    {
        kztest::AllocationCounter counter;
        node.process (buffer);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (node.getNumStages(), 3);

    // The cascade settled on silence first, just as a node prepared with 3 stages.
    BigMuffDrive fresh (nullptr);
    setParameter (fresh, BigMuffDrive::numStagesId, 2.0f);
    // Prepared with 3 stages from the start, this node is the reference: after the switch the
    // other one has to match it from the very first sample.
    fresh.prepare (fs, 512);
    const auto expected = kztest::runMono (fresh, x);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR (buffer.getSample (0, (int) i), expected[i], 1.0e-3f) << i;
}

TEST (BigMuffDrive, HighQChangesTheSolveOnlyThroughTheIterationCount)
{
    auto outputWith = [] (bool highQ)
    {
        BigMuffDrive node (nullptr);
        setParameter (node, BigMuffDrive::highQId, highQ ? 1.0f : 0.0f);
        node.prepare (fs, 512);
        return kztest::runMono (node, kztest::sine (196.0, fs, 0.5, 4800));
    };
    const auto four = outputWith (false), eight = outputWith (true);
    // Some difference is required, or the switch would do nothing, while the correlation over the
    // second half shows that the sound stays almost the same.
    EXPECT_NE (four, eight);
    EXPECT_GT (correlation (four, eight, 2400), 0.99); // the same sound, closer to the exact solve
}
