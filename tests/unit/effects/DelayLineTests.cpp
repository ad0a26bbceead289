/*
 * Checks the delay line and its sample buffer with counting numbers as input, so an output value
 * tells which input step it came from. The per-sample push and pop are tested first, and then
 * serve as the reference for the block calls. Inputs are small whole numbers or halves, which
 * floats hold exactly, so most comparisons can ask for equality. The second channel usually
 * carries a different sign or offset to expose a mix-up between channels.
 */
#include <gtest/gtest.h>
#include "effects/DelayLine.h"

namespace
{
// The tests count on a line prepared this way to hold a delay of up to 1024 samples.
kvb::DelayLine preparedLine (int channels = 1)
{
    kvb::DelayLine line;
    line.prepare ({ 48000.0, 512, (juce::uint32) channels });
    return line;
}
} // namespace

TEST (SampleBuffer, ChannelsAreAlignedAndZeroed)
{
    // One buffer goes through all the sizes, so a resize must also clear memory that was used
    // before. Channels are limited to 1 to 32 and lengths to 0 or more: (0, 7) becomes 1 by 7,
    // (40, 2) becomes 32 by 2 and (2, -4) becomes 2 by 0.
    kvb::SampleBuffer b;
    for (auto [chans, len] : { std::pair { 3, 5 }, { 0, 7 }, { 40, 2 }, { 2, -4 } })
    {
        b.setSize (chans, len);
        EXPECT_EQ (b.getNumChannels(), juce::jlimit (1, 32, chans));
        EXPECT_EQ (b.getNumSamples(), juce::jmax (0, len));
        EXPECT_TRUE (b.isClear());
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            // Every channel has to start on a 16-byte boundary. Five floats take 20 bytes, so
            // channels packed end to end would break this.
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (b.getReadPointer (ch)) % 16, 0u);
            for (int i = 0; i < b.getNumSamples(); ++i)
                EXPECT_EQ (b.getReadPointer (ch)[i], 0.0f);
        }
    }

    b.setSize (2, 5);
    b.getWritePointer (1)[4] = 3.0f;
    EXPECT_FALSE (b.isClear());
    b.clear();
    EXPECT_EQ (b.getReadPointer (1)[4], 0.0f);
}

TEST (DelayLine, DelayIsClampedAndTruncated)
{
    // The member of the family that drops fractions carries the tag saying so.
    static_assert (std::is_same_v<kvb::DelayLine::InterpolationType, kvb::DelayLineInterpolationTypes::None>);

    struct Case { float requested, stored; int samples; };
    // A request of 3.7 is stored as 3.7 yet delays by 3 samples: the fraction is dropped on
    // reading, not on setting.
    for (auto c : { Case { -5.0f, 0.0f, 0 }, Case { 5000.0f, 1024.0f, 1024 }, Case { 3.7f, 3.7f, 3 }, Case { 0.0f, 0.0f, 0 } })
    {
        auto line = preparedLine();
        line.setDelay (c.requested);
        EXPECT_FLOAT_EQ (line.getDelay(), c.stored);

        // An impulse comes out exactly `samples` steps later.
        int firstNonZero = -1;
        // Stops at the first sound. 1100 steps are enough for the longest delay of 1024, and if
        // nothing comes out the result stays -1 and fails. With no delay, a pop returns the sample
        // just pushed.
        for (int n = 0; n < 1100 && firstNonZero < 0; ++n)
        {
            line.pushSample (0, n == 0 ? 1.0f : 0.0f);
            if (line.popSample (0) != 0.0f)
                firstNonZero = n;
        }
        EXPECT_EQ (firstNonZero, c.samples) << "requested " << c.requested;
    }
}

TEST (DelayLine, LongestDelayReadsSilenceThenTheFirstInput)
{
    auto line = preparedLine (2);
    line.setDelay (1024.0f);
    for (int n = 0; n < 3000; ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            line.pushSample (ch, (float) (n + 1) * (ch == 0 ? 1.0f : -1.0f));
            const auto out = line.popSample (ch);
            // Step n pushes n + 1, so 1024 steps later the value due is n - 1023: step 1024 gives
            // 1, the first input. Going on to step 2999 checks the line long after that.
            const auto expected = n < 1024 ? 0.0f : (float) (n - 1023) * (ch == 0 ? 1.0f : -1.0f);
            ASSERT_EQ (out, expected) << "step " << n << " channel " << ch;
        }
    }
}

TEST (DelayLine, DelayChangeKeepsHistoryAndResetSilences)
{
    auto line = preparedLine();
    line.setDelay (2.0f);
    for (int n = 0; n < 10; ++n)
    {
        line.pushSample (0, (float) n);
        line.popSample (0);
    }
    line.pushSample (0, 10.0f);
    // The newest value is 10, so five steps back lies 5, although the delay was 2 until now.
    EXPECT_EQ (line.popSample (0, 5.0f, true), 5.0f); // negative-free change, history kept
    line.pushSample (0, 11.0f);
    EXPECT_EQ (line.popSample (0, -1.0f, false), 11.0f); // negative means 0
    // The delay handed to popSample replaces the stored one, even when the last argument is false.
    EXPECT_EQ (line.getDelay(), 0.0f);

    // Had the history survived, the first pop at a delay of 3 would return 9 instead of 0.
    line.reset();
    line.setDelay (3.0f);
    for (int n = 0; n < 3; ++n)
    {
        line.pushSample (0, 7.0f);
        EXPECT_EQ (line.popSample (0), 0.0f);
    }
}

TEST (DelayLine, ProcessDelaysBlocksAndBypassOnlyCopies)
{
    auto line = preparedLine (2);
    line.setDelay (3.0f);

    juce::AudioBuffer<float> in (2, 8), out (2, 8);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            in.setSample (ch, i, (float) (i + 1 + 10 * ch));

    juce::dsp::AudioBlock<float> inBlock (in), outBlock (out);
    juce::dsp::ProcessContextNonReplacing<float> bypassed (inBlock, outBlock);
    bypassed.isBypassed = true;
    line.process (bypassed);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out.getSample (1, i), in.getSample (1, i));

    // The bypassed call left no history behind: the delayed run starts from silence.
    juce::dsp::ProcessContextReplacing<float> inPlace (inBlock);
    // The result overwrites its own input, so the check below works out each value: sample 3 of
    // the first channel must be 1, the first input.
    line.process (inPlace);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (in.getSample (ch, i), i < 3 ? 0.0f : (float) (i - 2 + 10 * ch));
}

TEST (DelayLine, BlocksMatchThePerSampleLineAtAnySizeAndDelay)
{
    // Block sizes around and beyond the prepared 512 (the line takes those in pieces) and
    // delay changes between blocks, in place, from input to output and fed by push.
    const int sizes[] = { 1, 7, 512, 3000, 64, 0, 1500 };
    const float delays[] = { 0.0f, 3.0f, 1024.0f, 0.0f, 49.0f, 7.0f, 1024.0f };

    for (int road = 0; road < 3; ++road)
    {
        auto line = preparedLine (2), reference = preparedLine (2);
        // Numbering runs on across blocks, so a sample lost or repeated at a block edge shifts all
        // later values and shows.
        int next = 0;
        for (int b = 0; b < 7; ++b)
        {
            const auto n = sizes[b];
            line.setDelay (delays[b]);
            reference.setDelay (delays[b]);

            // The buffers hold at least one sample for the empty block, and the sub-blocks below
            // cut them to n, which is 0 there.
            juce::AudioBuffer<float> in (2, juce::jmax (1, n)), out (2, juce::jmax (1, n));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    in.setSample (ch, i, (float) (next + i + 1) * (ch == 0 ? 1.0f : -0.5f));
            out.clear();

            auto inBlock = juce::dsp::AudioBlock<float> (in).getSubBlock (0, (size_t) n);
            auto outBlock = juce::dsp::AudioBlock<float> (out).getSubBlock (0, (size_t) n);
            const auto pushOnly = road == 2 && b % 2 == 1; // push keeps history and yields nothing
            if (road == 0)
                line.process (juce::dsp::ProcessContextReplacing<float> (inBlock));
            else if (pushOnly)
                line.push (inBlock);
            else
                line.process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));

            const auto& result = road == 0 ? in : out;
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    // The input is worked out again because the in-place road has overwritten it.
                    // The reference also pops for push-only blocks, whose result is not compared,
                    // so that both lines stay in step.
                    reference.pushSample (ch, (float) (next + i + 1) * (ch == 0 ? 1.0f : -0.5f));
                    const auto expected = reference.popSample (ch);
                    if (! pushOnly)
                    {
                        ASSERT_EQ (result.getSample (ch, i), expected) << "road " << road << ", block " << b << ", sample " << i;
                    }
                }
            next += n;
        }
    }
}

TEST (DelayLine, PeekReadsAtAnotherDelayWithoutMovingOn)
{
    // Two delays of one history side by side, as a crossfade between latencies reads them.
    auto line = preparedLine (2);
    line.setDelay (2.0f);
    juce::AudioBuffer<float> in (2, 16), peeked (2, 16), read (2, 16);
    for (int block = 0; block < 3; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 16; ++i)
                in.setSample (ch, i, (float) (16 * block + i + 1) * (ch == 0 ? 1.0f : -1.0f));
        // The block is written once and then read twice. The peek at 9 comes before the read at 2,
        // so a peek that moved the read position would spoil the read.
        line.write (juce::dsp::AudioBlock<const float> (in));
        line.peek (juce::dsp::AudioBlock<float> (peeked), 9);
        line.read (juce::dsp::AudioBlock<float> (read));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 16; ++i)
            {
                // Inputs count from 1, and anything before the first is silence. The first sample
                // of the second block is 17, so the peek must give 8 and the read 15, both from
                // the block before.
                const auto at = [&] (int delay) { const auto n = 16 * block + i + 1 - delay; return n < 1 ? 0.0f : (float) n * (ch == 0 ? 1.0f : -1.0f); };
                ASSERT_EQ (peeked.getSample (ch, i), at (9)) << "block " << block << ", sample " << i;
                ASSERT_EQ (read.getSample (ch, i), at (2)) << "block " << block << ", sample " << i;
            }
    }
}
