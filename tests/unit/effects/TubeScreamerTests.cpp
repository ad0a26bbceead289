/*
 * Drives the overdrive node and the DC blocker with synthetic signals and checks levels, circuit
 * values and allocations against fixed expectations. A typical test builds a node, sets its knobs,
 * prepares it, and then pushes a mono signal through it block by block before measuring a peak or
 * the gain at one frequency. The order matters: a knob set before prepare is in force from the
 * first sample, while a diode count changed afterwards ramps in. Tests that need both channels or
 * exact block edges call process on their own buffers instead.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "effects/DCBlocker.h"
#include "effects/TubeScreamer.h"
#include "support/AllocationCounter.h"
#include "support/EffectTestUtils.h"

using zbd::TubeScreamer;
using zbd::TubeScreamerWDF;

namespace
{
using kztest::setParameter;

// Brace-initialised in the order gain, diode index, diode count. The defaults equal the node's
// declared parameter defaults, so an empty set of braces stands for an untouched node.
struct Settings
{
    float gain = 0.5f;
    int diode = 0;
    float numDiodes = 1.0f;
};

// Values go in as plain units rather than as normalised 0 to 1 positions: a diode index of 2 is
// passed as 2.0f. Call it before prepare when the test must not see a ramp.
void apply (TubeScreamer& ts, const Settings& s)
{
    setParameter (ts, TubeScreamer::gainId, s.gain);
    setParameter (ts, TubeScreamer::diodeId, (float) s.diode);
    setParameter (ts, TubeScreamer::numDiodesId, s.numDiodes);
}

/** Runs a mono signal through a node in blocks and returns the output. */
std::vector<float> run (zbd::EffectBase& node, std::vector<float> signal, int blockSize = 512)
{
    // The signal was taken by value, so its storage can serve as input and output: each block is
    // read from it before the result is written over the same samples.
    juce::AudioBuffer<float> buffer (1, blockSize);
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        // The last block may be shorter. With 4800 samples and blocks of 512, nine full blocks
        // cover 4608 and the tenth holds 192.
        const auto n = (int) std::min ((size_t) blockSize, signal.size() - start);
        // The buffer is resized so that the node sees exactly n samples; the last argument lets
        // JUCE keep the memory it already has.
        buffer.setSize (1, n, false, false, true);
        buffer.copyFrom (0, 0, signal.data() + start, n);
        node.process (buffer);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, signal.begin() + (long) start);
    }
    return signal;
}

std::vector<float> sine (double f, double sampleRate, double amplitude, size_t length)
{
    std::vector<float> x (length);
    // The phase is computed from the index in double precision, so no rounding error builds up
    // over long signals at high rates.
    for (size_t i = 0; i < length; ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / sampleRate));
    return x;
}

/** Gain in dB of the component at f over the second half of y, for an input sine of amplitude a. */
double gainDb (const std::vector<float>& y, double f, double sampleRate, double a)
{
    // Correlating with both a sine and a cosine makes the result independent of the phase shift
    // the node adds. For a component of amplitude A over N samples, the root of the summed squares
    // is about N times A / 2.
    double s = 0.0, c = 0.0;
    // Skipping the first half leaves out the settling of the node. The measured half should span a
    // whole number of half periods of f, or the sums pick up an error: at 7.5 Hz and 48 kHz, 48000
    // samples hold 7.5 periods.
    for (size_t i = y.size() / 2; i < y.size(); ++i)
    {
        s += y[i] * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / sampleRate);
        c += y[i] * std::cos (2.0 * juce::MathConstants<double>::pi * f * (double) i / sampleRate);
    }
    return 20.0 * std::log10 (2.0 * std::sqrt (s * s + c * c) / (double) (y.size() - y.size() / 2) / a);
}

float peak (const std::vector<float>& y, size_t from = 0)
{
    // An empty range gives 0. A NaN never replaces the maximum, because the comparison with it is
    // false, so callers that care about NaN have to test for finite values separately.
    float m = 0.0f;
    for (size_t i = from; i < y.size(); ++i)
        m = std::max (m, std::abs (y[i]));
    return m;
}
} // namespace

TEST (TubeScreamer, ParametersAsDeclared)
{
    TubeScreamer ts (nullptr);
    EXPECT_EQ (ts.getUid(), "2F2F0F1E-D5FF-473D-8B7C-C5D0E251879D");
    EXPECT_EQ (ts.getCategory(), 1);
    EXPECT_EQ (ts.getName(), "");

    auto& params = ts.getParameters();
    const auto& all = ts.getParameters().processor.getParameters();
    ASSERT_EQ (all.size(), 4);
    const char* ids[] = { "on_off", "gain", "diode", "num_diodes" };
    const char* names[] = { "On/Off", "Gain", "Diodes", "# Diodes" };
    for (int i = 0; i < 4; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), ids[i]);
        EXPECT_EQ (p->getName (100), names[i]);
    }

    auto* gain = dynamic_cast<kvb::PercentParameter*> (params.getParameter ("gain"));
    ASSERT_NE (gain, nullptr);
    EXPECT_FLOAT_EQ (gain->get(), 0.5f);
    EXPECT_EQ (gain->getCurrentValueAsText(), "50%");

    auto* diode = dynamic_cast<juce::AudioParameterChoice*> (params.getParameter ("diode"));
    ASSERT_NE (diode, nullptr);
    EXPECT_EQ (diode->choices, (juce::StringArray { "GZ34", "1N34", "1N4148" }));
    EXPECT_EQ (diode->getIndex(), 0);

    auto* n = dynamic_cast<kvb::FloatParameter*> (params.getParameter ("num_diodes"));
    ASSERT_NE (n, nullptr);
    EXPECT_FLOAT_EQ (n->get(), 1.0f);
    EXPECT_FLOAT_EQ (n->range.start, 0.3f);
    EXPECT_FLOAT_EQ (n->range.end, 3.0f);
    // The skew puts 1.0 at the middle of the knob: log (0.5) / log ((1.0 - 0.3) / (3.0 - 0.3)) is
    // 0.51347. The next check confirms the same from the other side.
    EXPECT_NEAR (n->range.skew, 0.51347f, 1.0e-4f);
    EXPECT_NEAR (n->convertFrom0to1 (0.5f), 1.0f, 1.0e-5f);
    EXPECT_EQ (n->getCurrentValueAsText(), "1.00");
    // Text converts to a normalised position, hence the comparison through convertTo0to1, and the
    // trailing word must not disturb the number.
    EXPECT_NEAR (static_cast<juce::AudioProcessorParameter*> (n)->getValueForText ("2.5 diodes"), n->convertTo0to1 (2.5f), 1.0e-6f);
}

TEST (TubeScreamer, FeedbackResistanceFollowsGain)
{
    struct Case { float gain; float resistance; };
    // The resistance does not rise linearly: from 51k, half the knob adds about 120k while the
    // full knob adds 500k.
    for (auto c : { Case { 0.0f, 51.0e3f }, Case { 0.5f, 171.1e3f }, Case { 1.0f, 551.0e3f } })
    {
        TubeScreamer ts (nullptr);
        setParameter (ts, TubeScreamer::gainId, c.gain);
        ts.prepare (48000.0, 256);
        EXPECT_NEAR (ts.getCircuit (0).getFeedbackResistance(), c.resistance, 100.0f) << c.gain;
        EXPECT_NEAR (ts.getCircuit (1).getFeedbackResistance(), c.resistance, 100.0f) << c.gain;
    }
}

TEST (TubeScreamer, ScatteringMatrixAt48kHz)
{
    // Port resistances 10.4058, 4921.631 and 1e6 Ohm. Some entries differ from 1 by less
    // than a float can show, so they are checked to float precision.
    TubeScreamerWDF circuit;
    circuit.prepare (48000.0, 0.0f, 1.0f, 0);

    const auto& S = circuit.getScatteringMatrix();
    EXPECT_NEAR (circuit.getOpAmpPortResistance(), 4.9708e5f, 0.0001e5f);
    EXPECT_EQ (S[0][0], 0.0f);
    EXPECT_NEAR (S[0][1], 99.99951f, 2.0e-4f);
    EXPECT_NEAR (S[0][2], -100.99951f, 2.0e-4f);
    EXPECT_NEAR (S[1][1], 0.99999999f, 2.0e-7f);
    EXPECT_NEAR (S[3][3], -1.0000001f, 2.0e-7f);
    for (auto& row : S)
        for (auto v : row)
            EXPECT_TRUE (std::isfinite (v));
}

TEST (TubeScreamer, SilenceInGivesSilenceOut)
{
    for (double rate : { 22050.0, 48000.0, 768000.0 })
    {
        TubeScreamer ts (nullptr);
        apply (ts, { 1.0f, 1, 3.0f });
        ts.prepare (rate, 333);
        juce::AudioBuffer<float> buffer (2, 333);
        buffer.clear();
        ts.process (buffer);
        // Exact zero is required on both channels, so no offset or leftover of the preparation may
        // reach the output.
        EXPECT_EQ (buffer.getMagnitude (0, 333), 0.0f) << rate;
    }
}

TEST (TubeScreamer, DCInputIsRemoved)
{
    for (float level : { 0.5f, -2.0f })
    {
        TubeScreamer ts (nullptr);
        ts.prepare (48000.0, 512);
        const auto y = run (ts, std::vector<float> ((size_t) 48000, level));
        EXPECT_GT (peak (y), 0.01f) << "the step must get through at first";
        // Looks at the last 0.1 s of one second, when the step has had 0.9 s to decay.
        EXPECT_LT (peak (y, y.size() - 4800), 1.0e-4f) << level;
    }
}

TEST (TubeScreamer, DiodeCountRampsAndDiodeTypeSwitchesAtTheNextBlock)
{
    constexpr double rate = 44100.0;
    constexpr int steps = 441; // floor (0.01 x rate)
    TubeScreamer ts (nullptr);
    ts.prepare (rate, 100);
    const auto& circuit = ts.getCircuit (0);
    EXPECT_FLOAT_EQ (circuit.getDiodeThermalVoltage(), TubeScreamerWDF::thermalVoltage);

    setParameter (ts, TubeScreamer::numDiodesId, 2.0f);
    setParameter (ts, TubeScreamer::diodeId, 2.0f);

    juce::AudioBuffer<float> buffer (2, 100);
    int processed = 0;
    // Runs only blocks that end inside the ramp: four of them, ending at samples 100, 200, 300 and
    // 400, as a fifth would end at 500, past 441.
    while (processed + 100 < steps)
    {
        buffer.clear();
        ts.process (buffer);
        processed += 100;
        EXPECT_TRUE (circuit.isRamping());
        // The count moves linearly from 1 to 2 and scales the thermal voltage. After 100 samples
        // the factor is 1 + 100 / 441, about 1.227.
        EXPECT_NEAR (circuit.getDiodeThermalVoltage(),
                     TubeScreamerWDF::thermalVoltage * (1.0f + (float) processed / steps), 1.0e-6f);
        // The diode type needs no ramp.
        EXPECT_FLOAT_EQ (circuit.getDiodeSaturationCurrent(), 2.64e-9f);
    }

    // This block covers samples 400 to 499, so the ramp ends within it and the target must be
    // reached exactly.
    buffer.clear();
    ts.process (buffer);
    EXPECT_FALSE (circuit.isRamping());
    EXPECT_FLOAT_EQ (circuit.getDiodeThermalVoltage(), 2.0f * TubeScreamerWDF::thermalVoltage);

    // Index 7 lies outside the three declared types and shows the fallback current.
    for (auto [index, is] : { std::pair { 0, 2.52e-9f }, std::pair { 1, 2.0e-10f }, std::pair { 7, 1.0e-9f } })
        EXPECT_FLOAT_EQ (TubeScreamerWDF::saturationCurrentFor (index), is);
}

TEST (TubeScreamer, MonoBufferLeavesTheSecondCircuitAlone)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    juce::AudioBuffer<float> first (2, 256), monoBlock (1, 256), second (2, 256);
    for (auto* b : { &first, &monoBlock, &second })
        for (int ch = 0; ch < b->getNumChannels(); ++ch)
            for (int i = 0; i < 256; ++i)
                b->setSample (ch, i, dist (rng));

    TubeScreamer withMono (nullptr), without (nullptr);
    withMono.prepare (48000.0, 256);
    without.prepare (48000.0, 256);

    // process works in place, so both nodes need their own copies of the same noise.
    auto a1 = first, a2 = second, b1 = first, b2 = second;
    withMono.process (a1);
    withMono.process (monoBlock);
    withMono.process (a2);
    without.process (b1);
    without.process (b2);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (a2.getSample (1, i), b2.getSample (1, i)) << i;
    // The first channel has to differ, which proves that the mono block did change the state of
    // the first circuit.
    EXPECT_NE (a2.getSample (0, 255), b2.getSample (0, 255));
}

TEST (TubeScreamer, SmallSignalGainDoesNotDependOnTheRate)
{
    // The same circuit must sound the same with oversampling off (48 kHz) and at 8x (384 kHz).
    for (float gain : { 0.0f, 0.5f, 1.0f })
    {
        for (double f : { 1000.0, 2000.0, 5000.0 })
        {
            double db[2];
            int k = 0;
            for (double rate : { 48000.0, 384000.0 })
            {
                TubeScreamer ts (nullptr);
                setParameter (ts, TubeScreamer::gainId, gain);
                ts.prepare (rate, 512);
                // An amplitude of 0.001 keeps the diodes almost out of play, so the gain is that
                // of the linear circuit. The length scales with the rate to give 0.2 s in both
                // cases.
                const auto y = run (ts, sine (f, rate, 1.0e-3, (size_t) (rate * 0.2)));
                db[k++] = gainDb (y, f, rate, 1.0e-3);
            }
            EXPECT_NEAR (db[0], db[1], 0.5) << "gain " << gain << ", " << f << " Hz";
        }
    }
}

TEST (TubeScreamer, LoudInputIsClippedByTheDiodes)
{
    // The diodes hold the feedback voltage to a few Vt whatever the drive, so the
    // output follows the input plus a bounded clipping voltage; more diodes clip later.
    float peaks[2];
    int k = 0;
    for (float n : { 1.0f, 3.0f })
    {
        TubeScreamer ts (nullptr);
        apply (ts, { 1.0f, 0, n });
        ts.prepare (48000.0, 512);
        const auto y = run (ts, sine (200.0, 48000.0, 0.5, 9600));
        peaks[k++] = peak (y, 4800);
    }
    EXPECT_GT (peaks[0], 0.05f);
    EXPECT_LT (peaks[0], 0.5f);
    EXPECT_GT (peaks[1], peaks[0] * 1.5f);
}

TEST (TubeScreamer, EveryOutputIsFiniteAndReturnsToSilence)
{
    const Settings extremes[] = { { 0.0f, 0, 0.3f }, { 1.0f, 0, 0.3f }, { 1.0f, 1, 3.0f }, { 0.0f, 2, 3.0f },
                                  { 1.0f, 2, 0.3f }, { 0.5f, 1, 1.0f } };

    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0 })
    {
        const auto length = (size_t) (rate * 0.05);
        const auto tail = (size_t) (rate * 0.4);

        for (const auto& s : extremes)
        {
            TubeScreamer ts (nullptr);
            apply (ts, s);

            for (auto shape : kztest::allShapes)
            {
                for (float amplitude : { 0.01f, 1.0f, 16.0f, 1.0e4f })
                {
                    // The node is reused for all shapes and amplitudes, and this call is all that
                    // separates one signal from the next.
                    ts.prepare (rate, 512);
                    auto x = kztest::testSignal (shape, amplitude, rate, length);
                    x.resize (length + tail, 0.0f);
                    const auto y = run (ts, x);

                    const auto where = "rate " + std::to_string (rate) + ", gain " + std::to_string (s.gain)
                                       + ", diode " + std::to_string (s.diode) + ", n " + std::to_string (s.numDiodes)
                                       + ", shape " + std::to_string ((int) shape) + ", amplitude "
                                       + std::to_string (amplitude);

                    // Checked before the peak, which would pass over a NaN.
                    const auto finite = std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); });
                    ASSERT_TRUE (finite) << where;
                    // Only the last 10 ms count, after 0.39 s of silence. The limit grows with
                    // loud input: 0.001 up to amplitude 1, but 10 for an amplitude of 10000.
                    ASSERT_LT (peak (y, y.size() - (size_t) (rate * 0.01)), 1.0e-3f * std::max (1.0f, amplitude)) << where;
                }
            }
        }
    }
}

TEST (TubeScreamer, NonFiniteInputDoesNotSilenceTheNodeForGood)
{
    TubeScreamer ts (nullptr);
    ts.prepare (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 10, std::numeric_limits<float>::infinity());
    ts.process (buffer);

    // There is no prepare in between, so the node has to recover within process itself.
    const auto y = run (ts, sine (1000.0, 48000.0, 0.1, 4800));
    EXPECT_TRUE (std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); }));
    EXPECT_GT (peak (y, 2400), 0.01f);
}

TEST (TubeScreamer, ProcessAndRepeatedPrepareDoNotAllocate)
{
    TubeScreamer ts (nullptr);
    ts.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, std::sin ((float) i * 0.1f));

    // Counting starts after the first prepare and the buffer set-up, which may allocate.
    kztest::AllocationCounter counter;
    ts.process (buffer);
    setParameter (ts, TubeScreamer::numDiodesId, 2.5f); // ramps
    setParameter (ts, TubeScreamer::gainId, 0.9f);
    ts.process (buffer);
    ts.prepare (96000.0, 256); // the graph may prepare again on the audio thread with a smaller block
    EXPECT_EQ (counter.count(), 0u);
}

TEST (DCBlocker, SecondOrderHighPassAt30Hz)
{
    zbd::DCBlocker blocker;
    EXPECT_EQ (blocker.getUid(), "7443B15A-B104-477B-A5FE-FE3939512E8F");
    EXPECT_EQ (blocker.getCategory(), 6);

    auto* freq = dynamic_cast<kvb::FreqHzParameter*> (blocker.getParameters().getParameter ("freq"));
    ASSERT_NE (freq, nullptr);
    EXPECT_EQ (freq->getName (100), "Frequency");
    EXPECT_FLOAT_EQ (freq->get(), 30.0f);
    EXPECT_FLOAT_EQ (freq->range.start, 5.0f);
    EXPECT_FLOAT_EQ (freq->range.end, 50.0f);
    EXPECT_FLOAT_EQ (freq->range.skew, 1.0f);

    // Butterworth: -3 dB at the cutoff, -12 dB per octave below, flat well above.
    struct Case { double f; double expectedDb; double tolerance; };
    // The expected values follow from -10 log10 (1 + (30 / f)^4): at 7.5 Hz that is -10 log10
    // (257), about -24.1 dB.
    for (auto c : { Case { 30.0, -3.01, 0.05 }, Case { 7.5, -24.1, 0.3 }, Case { 1000.0, 0.0, 0.01 } })
    {
        blocker.prepare (48000.0, 512);
        const auto y = run (blocker, sine (c.f, 48000.0, 1.0, 96000));
        EXPECT_NEAR (gainDb (y, c.f, 48000.0, 1.0), c.expectedDb, c.tolerance) << c.f;
    }
}
