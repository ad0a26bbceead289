/*
 * Checks the stage around the chain's graph: input modes, oversampling, level faders, dry/wet mix,
 * bypass and latency reports. The tests set parameters on the main tree, play known blocks and
 * compare the output with worked-out values or with the input shifted by the reported latency.
 * Oversampling and mix set before prepare hold from the first sample, while changes during
 * playback fade, ramp or wait. That is why several tests play a block and drop its result before
 * they measure.
 */
#include <gtest/gtest.h>
#include "support/ChainFixture.h"
#include "support/MessagePump.h"
#include "support/TestNodes.h"
#include "core/ParamIds.h"
#include "core/FloatParameter.h"

using namespace cmn::ParamIds;
using kztest::AddNode;
using kztest::ChainFixture;

namespace
{
// Hashes sample index and channel into 16 bits and maps them to -0.5 up to just under 0.5; index 0
// of channel 0 gives -0.5. It keeps no state, so a test can compute the expected sample for any
// delay.
float testSignal (int n, int ch)
{
    // Deterministic noise: every delay gives a different sequence.
    auto x = (unsigned) n * 2654435761u + (unsigned) ch * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (float) (x & 0xffff) / 65536.0f - 0.5f;
}

/** Runs `blocks` blocks of the test signal and returns everything that came out. */
std::vector<juce::AudioBuffer<float>> runSignal (ChainFixture& f, int blocks, int blockSize, int channels = 2, int offset = 0)
{
    std::vector<juce::AudioBuffer<float>> out;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        // offset is the index of the first sample, so a caller that plays one block at a time can
        // carry the signal on without a break.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, testSignal (offset + b * blockSize + i, ch));
        f.process (buffer);
        out.push_back (buffer);
    }
    return out;
}

// Reads the blocks as one long signal. There must be at least one, and all must have the same
// size: with blocks of 128, sample 300 is sample 44 of block 2.
float sampleAt (const std::vector<juce::AudioBuffer<float>>& blocks, int ch, int n)
{
    const auto size = blocks.front().getNumSamples();
    return blocks[(size_t) (n / size)].getSample (ch, n % size);
}

/** A node that remembers the channel count and first sample of its last block. */
struct Probe : AddNode
{
    Probe() : AddNode (0.0f) {}
    void process (juce::AudioBuffer<float>& b) override
    {
        channels = b.getNumChannels();
        samples = b.getNumSamples();
        AddNode::process (b);
    }
    int channels = 0, samples = 0;
};
} // namespace

TEST (ChainIOStage, DryPathIsDelayedByExactlyTheReportedLatency)
{
    // Measured with Debian's JUCE 7.0.5 (maximum quality, integer latency).
    const int expected[2][5] = { { 0, 4, 6, 6, 6 }, { 0, 49, 61, 65, 67 } };

    for (int mode = 0; mode < 2; ++mode)
    {
        for (int factor = 0; factor < 5; ++factor)
        {
            ChainFixture f (128);
            f.main.setIndex (osMode, mode);
            f.main.setIndex (osFactor, factor);
            f.main.set (dryWet, 0.0f);
            // Prepared again after the parameters are set, so that latency and mix hold from the
            // first sample. The latency is then read at once, with no message loop run.
            f.chain.prepare (48000.0, 128);

            const auto latency = f.latencies.getLast();
            EXPECT_EQ (latency, expected[mode][factor]) << "mode " << mode << " factor " << factor;
            EXPECT_EQ (f.chain.getStage().getOversamplingFactor(), 1 << factor);

            // The 1024 samples cross block borders, so the delay has to carry over between calls.
            // With a latency of 61, output 61 must equal input 0, with silence before it.
            const auto out = runSignal (f, 8, 128);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 8 * 128; ++n)
                    ASSERT_NEAR (sampleAt (out, ch, n), n < latency ? 0.0f : testSignal (n - latency, ch), 1e-6f)
                        << "mode " << mode << " factor " << factor << " sample " << n;
        }
    }
}

TEST (ChainIOStage, LinearPhaseWetImpulsePeaksAtTheReportedLatency)
{
    for (int factor = 1; factor < 5; ++factor)
    {
        ChainFixture f (256);
        f.main.setIndex (osMode, 1);
        f.main.setIndex (osFactor, factor);
        f.chain.prepare (48000.0, 256);
        f.connect (&f.chain.getInputNode(), &f.chain.getOutputNode());

        // A linear-phase filter has a symmetric impulse response, so its peak marks the delay. One
        // block of 256 is enough, since the latencies in the table above reach at most 67.
        juce::AudioBuffer<float> b (2, 256);
        b.clear();
        b.setSample (0, 0, 1.0f);
        f.process (b);

        int peak = 0;
        for (int i = 1; i < 256; ++i)
            if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, peak)))
                peak = i;
        EXPECT_EQ (peak, f.latencies.getLast()) << "factor " << factor;
    }
}

TEST (ChainIOStage, InputModesOverMonoAndStereoBuses)
{
    const float L = 0.5f, R = -0.25f;
    // graphChannels is the channel count a node inside the graph must see: modes 1 to 3 reduce a
    // stereo bus to one channel, whose signal must appear at both outputs. L and R differ in sign
    // and size, so a mix-up shows; mode 3 gives (0.5 - 0.25) / 2 = 0.125.
    struct Case { int mode; int hostChannels; float out0, out1; int graphChannels; };
    const Case cases[] = {
        { 0, 2, L, R, 2 },
        { 1, 2, L, L, 1 },
        { 2, 2, R, R, 1 },
        { 3, 2, (L + R) / 2, (L + R) / 2, 1 },
        { 0, 1, L, L, 1 }, // a mono bus is not processed twice
        { 1, 1, L, L, 1 },
        { 2, 1, L, L, 1 }, // 1 modulo 1 is channel 0
        { 3, 1, L, L, 1 },
    };

    for (auto& c : cases)
    {
        // The input mode has to act on the dry road as well as the wet one. The probe adds 0, so
        // both roads carry the same value and a mix still in motion does not alter the result.
        for (float wet : { 1.0f, 0.0f })
        {
            ChainFixture f (32);
            f.main.setIndex (inMode, c.mode);
            f.main.set (dryWet, wet);
            auto* probe = static_cast<Probe*> (f.add (std::make_unique<Probe>()));
            f.connect (&f.chain.getInputNode(), probe);
            f.connect (probe, &f.chain.getOutputNode());

            juce::AudioBuffer<float> b (c.hostChannels, 32);
            for (int i = 0; i < 32; ++i)
            {
                b.setSample (0, i, L);
                if (c.hostChannels > 1)
                    b.setSample (1, i, R);
            }
            f.process (b);

            const auto what = "mode " + std::to_string (c.mode) + ", " + std::to_string (c.hostChannels) + " channels, wet " + std::to_string (wet);
            EXPECT_EQ (probe->channels, c.graphChannels) << what;
            EXPECT_NEAR (b.getSample (0, 31), c.out0, 1e-6f) << what;
            if (c.hostChannels > 1)
            {
                EXPECT_NEAR (b.getSample (1, 31), c.out1, 1e-6f) << what;
            }
        }
    }
}

TEST (ChainIOStage, DryWetChangeCrossfadesAcrossTheNextBlock)
{
    ChainFixture f (64);
    auto* node = f.add (std::make_unique<AddNode> (1.0f));
    f.connect (&f.chain.getInputNode(), node);
    f.connect (node, &f.chain.getOutputNode());

    auto run = [&f]
    {
        juce::AudioBuffer<float> b (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, 64);
        f.process (b);
        return b;
    };

    auto first = run();
    EXPECT_NEAR (first.getSample (1, 10), 1.5f, 1e-6f); // all wet

    // The wet share falls linearly from 1 to 0 over the next block: sample 32 is 1.5 - 0.5 = 1.0
    // and sample 63 about 0.516. The end value itself is reached only with the block after.
    f.main.set (dryWet, 0.0f);
    auto fade = run();
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (fade.getSample (0, i), 1.5f - (float) i / 64.0f, 1e-5f) << i; // wet 1.5 -> dry 0.5

    auto dry = run();
    EXPECT_NEAR (dry.getSample (0, 0), 0.5f, 1e-6f);

    // The next block is just the fade from 0 to 0.25, so its result is dropped; the one after it
    // holds 0.375 + 0.375 = 0.75.
    f.main.set (dryWet, 0.25f);
    run();
    auto mixed = run();
    EXPECT_NEAR (mixed.getSample (1, 5), 0.25f * 1.5f + 0.75f * 0.5f, 1e-5f);
}

TEST (ChainIOStage, FaderLawIsSilentAtTheBottomAndMonotonic)
{
    kztest::MainTree main;
    auto* fader = dynamic_cast<kvb::FloatParameter*> (main.tree.getParameter (inLevel));
    ASSERT_NE (fader, nullptr);

    struct Case { float position, gain; };
    for (auto c : { Case { 1.0f, 1.99526f }, Case { 0.5f, 0.40445f }, Case { 0.0f, 0.0f }, Case { 0.004f, 0.0f },
                    Case { 0.0083f, 0.0f } /* just below -96 dB */ })
    {
        main.set (inLevel, c.position);
        EXPECT_NEAR (zbd::ChainIOStage::gainForFader (*fader), c.gain, 1e-4f) << c.position;
    }

    // Starts below zero, so that a gain of 0 at position 0 passes. Equal neighbours are allowed,
    // because the silent stretch at the bottom is flat.
    float previous = -1.0f;
    for (int i = 0; i <= 2000; ++i)
    {
        main.set (inLevel, (float) i / 2000.0f);
        const auto g = zbd::ChainIOStage::gainForFader (*fader);
        ASSERT_GE (g, previous) << i;
        previous = g;
    }
}

TEST (ChainIOStage, LevelsRampAndResetJumpsToTheTargets)
{
    ChainFixture f (64);
    f.main.set (dryWet, 0.0f);
    auto run = [&f]
    {
        juce::AudioBuffer<float> b (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, 64);
        f.process (b);
        return b;
    };

    run(); // the mix reaches its dry end
    f.main.set (inLevel, 0.0f);
    auto ramping = run();
    // Both bounds are needed: the level must already fall within the block, yet 64 samples are too
    // short a part of the ramp to take it below 0.9.
    EXPECT_LT (ramping.getSample (0, 63), ramping.getSample (0, 0)) << "0.1 s ramp, not a jump";
    EXPECT_GT (ramping.getSample (0, 63), 0.9f);

    f.chain.getStage().reset();
    EXPECT_EQ (run().getSample (1, 0), 0.0f) << "the bottom of the fader is silent";

    // The block played before the reset lets process take up the new faders as targets. The reset
    // then ends the ramps there, so the next block starts at 0.40445 * 1.99526, about 0.807.
    f.main.set (inLevel, 0.5f);
    f.main.set (outLevel, 1.0f);
    run(); // new targets, still ramping
    f.chain.getStage().reset();
    EXPECT_NEAR (run().getSample (0, 0), 0.40445f * 1.99526f, 1e-4f);
}

TEST (ChainIOStage, OfflineRenderingUsesTheRenderSettings)
{
    ChainFixture f (64);
    f.main.setIndex (osFactor, 0);
    f.main.setIndex (osRenderFactor, 2);
    f.main.setIndex (osRenderMode, 1);
    f.main.setIndex (osRenderSame, 0);
    f.connect (&f.chain.getInputNode(), &f.chain.getOutputNode());

    struct Step { bool offline; int same; int factor; int latency; };
    // Render factor index 2 means 4x, and the 61 samples are those of mode 1 in the latency table
    // above. One fixture goes through all the steps, so the way back to live settings is tested
    // too.
    const Step steps[] = {
        { false, 0, 1, 0 },
        { true, 0, 4, 61 },  // rendering: 4x linear phase
        { true, 1, 1, 0 },   // same settings as live
        { true, 0, 4, 61 },
        { false, 0, 1, 0 },  // back to live playback
    };
    for (auto& s : steps)
    {
        f.main.setNonRealtime (s.offline);
        f.main.setIndex (osRenderSame, s.same);
        runSignal (f, 10, 64); // the switch waits until the sound has faded out
        EXPECT_EQ (f.chain.getStage().getOversamplingFactor(), s.factor);
        // A block only asks for the report, whichever thread runs it; the message loop makes it.
        kztest::runMessageLoopUntilReady ([&] { return f.latencies.getLast() == s.latency; });
        EXPECT_EQ (f.latencies.getLast(), s.latency) << "reported through the message loop";
    }
}

TEST (ChainIOStage, NewlySelectedOversamplerStartsWithoutHistory)
{
    for (int mode = 0; mode < 2; ++mode)
    {
        ChainFixture f (64);
        f.main.setIndex (osMode, mode);
        f.main.setIndex (osFactor, 1);
        f.connect (&f.chain.getInputNode(), &f.chain.getOutputNode());

        runSignal (f, 4, 64); // history in the 2x oversampler
        f.main.setIndex (osFactor, 2);
        runSignal (f, 10, 64); // the switch waits until the sound has faded out
        ASSERT_EQ (f.chain.getStage().getOversamplingFactor(), 4);

        // Back to 2x with silence: once it is in use again, nothing of the old signal may come out.
        f.main.setIndex (osFactor, 1);
        juce::AudioBuffer<float> silence (2, 64);
        // Ends with the first block after which the stage reports 2x, or gives up after ten. The
        // buffer is cleared before each call because process overwrites it with its output.
        for (int b = 0; b < 10 && f.chain.getStage().getOversamplingFactor() != 2; ++b)
        {
            silence.clear();
            f.process (silence);
        }
        ASSERT_EQ (f.chain.getStage().getOversamplingFactor(), 2);
        silence.clear();
        f.process (silence);
        EXPECT_EQ (silence.getMagnitude (0, 64), 0.0f) << "mode " << mode;
    }
}

TEST (ChainIOStage, BypassPlaysTheInputAtTheLatency)
{
    ChainFixture f (64);
    f.main.setIndex (osMode, 1);
    f.main.setIndex (osFactor, 1);
    f.main.set (dryWet, 0.0f);
    f.chain.prepare (48000.0, 64);
    const auto latency = f.latencies.getLast();
    ASSERT_GT (latency, 0);

    // Bypass switches every few blocks; the signal never moves in time.
    std::vector<juce::AudioBuffer<float>> out;
    for (int b = 0; b < 16; ++b)
    {
        // Blocks 0 to 2 play unbypassed, 3 to 5 bypassed, and so on. With the mix fully dry both
        // roads must give the same delayed input, so a shift at a switch shows.
        f.main.set (bypass, (b / 3) % 2 == 1 ? 1.0f : 0.0f);
        auto block = runSignal (f, 1, 64, 2, b * 64);
        out.push_back (block.front());
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int n = latency; n < 16 * 64; ++n)
            ASSERT_NEAR (sampleAt (out, ch, n), testSignal (n - latency, ch), 1e-6f) << n;
}

TEST (ChainIOStage, ResetAfterABadBlockKeepsNothingOfIt)
{
    // Both roads hold the block's end in a delay line when the oversampler has a latency.
    for (float bypassed : { 0.0f, 1.0f })
    {
        ChainFixture f (64);
        f.main.setIndex (osMode, 1);
        f.main.setIndex (osFactor, 1);
        f.main.set (dryWet, 0.5f);
        f.main.set (bypass, bypassed);
        f.chain.prepare (48000.0, 64);
        f.connect (&f.chain.getInputNode(), &f.chain.getOutputNode());
        ASSERT_GT (f.latencies.getLast(), 1);

        juce::AudioBuffer<float> bad (2, 64);
        bad.clear();
        // The block's last sample is still inside the delay when process returns: at a latency of
        // 49 it would come out at 63 + 49 = 112, which is sample 48 of the next block.
        bad.setSample (0, 63, std::numeric_limits<float>::quiet_NaN());
        f.process (bad);
        f.chain.reset();

        auto next = runSignal (f, 2, 64);
        for (auto& block : next)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "bypass " << bypassed << ", sample " << i;
    }
}
