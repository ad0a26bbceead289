/*
 * Drives a ZembrikProcessor from outside, as a host would: blocks of samples go in and come back
 * in the same buffer, and the tests compare the samples, tempo, latency, parameter ramps and
 * allocation counts that result. The fixture prepares the processor at 48 kHz with 256-sample
 * blocks and swaps in a pass-through graph, so changes in the sound stem from the processor around
 * the effects. Parameter changes and latency reports finish on the message thread, which is why
 * several tests must run the message loop before they read a result. The remaining tests cover the
 * shared application adapter and the peak scanning functions on their own.
 */
#include <gtest/gtest.h>

#include <optional>
#include "core/ZembrikProcessor.h"
#include "effects/EffectsChain.h"
#include "effects/TubeScreamer.h"
#include "core/AppAdapterImpl.h"
#include "core/ParamIds.h"
#include "core/PeakAbsoluteValue.h"
#include "core/PresetManager.h"
#include "support/AllocationCounter.h"
#include "support/AudioThreadWatch.h"
#include "support/MessagePump.h"
#include <thread>
#include "ui/editor/FftAnalyserClient.h"

namespace
{
// Channel 1 runs one radian ahead of channel 0, so swapped or duplicated channels would not
// compare equal. No sample exceeds the amplitude, which keeps these blocks well below the limit of
// 100 tested below.
void fillSine (juce::AudioBuffer<float>& b, float amplitude)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amplitude * std::sin (0.05f * (float) i + (float) ch));
}

// The info starts empty, which stands for a host that gives no position. Filling it with a default
// PositionInfo gives a position without a tempo, and setBpm then adds the tempo, so one object
// covers the three cases.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        // A graph that only passes its input, in place of the default preset's pedal.
        const auto passThrough = juce::parseXML (juce::String ("<effect_chain><effect uid=\"") + zbd::InputProcessor::uid
                                                 + "\"><Parameters/><port_0 connection_0=\"-1\" connection_end_0=\"0\"/></effect></effect_chain>");
        // A fatal failure in SetUp keeps the test body from running, so no test measures the
        // default pedal by mistake when the graph is refused.
        ASSERT_TRUE (processor.getEffectsChain().restoreState (nullptr, *passThrough, {}, true));
    }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        processor.processBlock (b, midi);
    }

    ZembrikProcessor processor;
};
} // namespace

TEST_F (ProcessorTest, SafetyCheckSilencesBadBlocksOnly)
{
    // The limit is inclusive and applies to the absolute value: 100 and -100 silence the block
    // while 99.9 passes. NaN needs its own row because ordinary comparisons with it are false, so
    // a plain "peak >= 100" would let it through.
    struct Case { const char* what; float bad; bool silenced; };
    const Case cases[] = {
        { "peak of exactly 100", 100.0f, true },
        { "peak of -100", -100.0f, true },
        { "peak of 99.9", 99.9f, false },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), true },
        { "infinity", std::numeric_limits<float>::infinity(), true },
    };

    for (auto& c : cases)
    {
        juce::AudioBuffer<float> block (2, 256);
        fillSine (block, 0.5f);
        // Only one sample of the second channel is bad, yet getMagnitude looks at both channels,
        // so a silenced block must be zero in the good channel too.
        block.setSample (1, 17, c.bad);
        process (block);

        const bool silent = block.getMagnitude (0, 256) == 0.0f;
        EXPECT_EQ (silent, c.silenced) << c.what;

        // The next clean block passes unchanged.
        juce::AudioBuffer<float> clean (2, 256), reference (2, 256);
        fillSine (clean, 0.5f);
        reference.makeCopyOf (clean);
        // Exact equality right after the bad block shows that the silencing leaves nothing behind:
        // a mute that lasted longer, a fade-in or a NaN kept in some state would change at least
        // one of these samples.
        process (clean);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (clean.getSample (ch, i), reference.getSample (ch, i)) << c.what;
    }
}

TEST_F (ProcessorTest, TempoComesFromThePlayHeadOr120)
{
    juce::AudioBuffer<float> block (2, 64);
    process (block);
    EXPECT_EQ (processor.getLastTempo(), 120.0);

    FixedPlayHead head;
    processor.setPlayHead (&head);
    process (block);
    EXPECT_EQ (processor.getLastTempo(), 120.0) << "no position";

    head.info = juce::AudioPlayHead::PositionInfo();
    process (block);
    EXPECT_EQ (processor.getLastTempo(), 120.0) << "position without tempo";

    head.info->setBpm (93.5);
    process (block);
    EXPECT_EQ (processor.getLastTempo(), 93.5);
    // The processor keeps a raw pointer and the play head is a local that dies before the
    // fixture's processor, so it has to be detached here.
    processor.setPlayHead (nullptr);
}

TEST_F (ProcessorTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    // Input and output must match, and only mono and stereo are accepted. The 5.1 row shows that
    // matching sets alone are not enough.
    struct Case { Set in, out; bool ok; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (auto& c : cases)
    {
        // The framework compares the number of buses before it asks the processor about the sets,
        // so the accepted rows also depend on the processor having exactly one input and one
        // output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ProcessorTest, OneProgramNamedDefault)
{
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.getProgramName (1).isEmpty());
    // An index outside the single program is ignored and not stored, so the current program
    // remains 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // The program adapter follows the processor's own preset manager, out of the host's reach.
    auto& programs = processor.getProgramAdapter();
    auto* presets = processor.getPresetManager();
    ASSERT_NE (presets, nullptr);
    // The adapter reports at least one program even for an empty preset list, hence the jmax. The
    // line after it reads the current preset's name without a null check, so a fresh processor
    // must have a current preset.
    EXPECT_EQ (programs.getNumPrograms(), juce::jmax (1, presets->getNumPresets()));
    EXPECT_EQ (programs.getProgramName (programs.getCurrentProgram()), presets->getCurrentPreset()->name);
}

TEST_F (ProcessorTest, BlockRoadAllocatesNothingOncePrepared)
{
    {
        kztest::AllocationCounter counter; // the counter itself must see allocations
        auto block = std::make_unique<juce::AudioBuffer<float>> (2, 16);
        EXPECT_GT (counter.count(), 0u);
    }

    for (int channels : { 1, 2 })
    {
        // The sizes stay within the prepared 256 and include odd ones, because a host may send
        // shorter blocks than announced. The channel count changes as well without another
        // prepare, and neither change may trigger a lazy resize.
        for (int size : { 1, 7, 64, 255, 256 })
        {
            juce::AudioBuffer<float> block (channels, size);
            fillSine (block, 0.3f);
            juce::MidiBuffer midi;
            for (int i = 0; i < 5; ++i)
            {
                // The buffers are built before the counter so that their own allocations stay out
                // of the count. A fresh counter for each block lets the message name the block
                // that allocated.
                kztest::AllocationCounter counter;
                processor.processBlock (block, midi);
                EXPECT_EQ (counter.count(), 0u) << channels << " channels, " << size << " samples, block " << i;
            }
        }
    }

    // A host's audio thread is not the one that prepared: its very first block counts too.
    std::size_t onNewThread = 1;
    // Storage that is set up on a thread's first use would not show in the loop above, where
    // earlier blocks have already run on the same thread. The result starts at 1, so the test
    // cannot pass unless the thread has written its count.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        fillSine (block, 0.3f);
        juce::MidiBuffer midi;
        kztest::AllocationCounter counter;
        processor.processBlock (block, midi);
        onNewThread = counter.count();
    });
    // The join also orders the thread's write to the plain onNewThread before the read below.
    audio.join();
    EXPECT_EQ (onNewThread, 0u);
}

TEST_F (ProcessorTest, ParameterChangesRampTowardsTheMappedValue)
{
    auto* param = processor.getParameterTree().getParameter (cmn::ParamIds::outLevel);
    param->setValueNotifyingHost (1.0f);
    // Runs the pending asynchronous update at once on this thread, so the record can be checked
    // without running the message loop.
    processor.handleUpdateNowIfNeeded();

    auto* record = processor.getSmoothedParameter (cmn::ParamIds::outLevel);
    ASSERT_NE (record, nullptr);
    EXPECT_NEAR (record->target, 1.9952623f, 1e-5f);
    // 2400 samples are 50 ms at the 48000 Hz given in SetUp. No block has been processed since the
    // change, so the whole ramp still remains and the step is the full distance divided by 2400: a
    // start at 1.0, for example, would give about 0.000415 per sample.
    EXPECT_EQ (record->rampLength, 2400);
    EXPECT_EQ (record->remaining, 2400);
    EXPECT_NEAR (record->step, (record->target - record->current) / 2400.0f, 1e-9f);
}

TEST_F (ProcessorTest, AutomationOnTheAudioThreadAllocatesNothingAndStillReachesTheRamp)
{
    auto* param = processor.getParameterTree().getParameter (cmn::ParamIds::outLevel);
    auto* record = processor.getSmoothedParameter (cmn::ParamIds::outLevel);
    ASSERT_NE (record, nullptr);
    std::size_t allocations = 0;

    for (int round = 0; round < 10; ++round)
    {
        // Each round starts from an idle loop, whose empty queue has given its storage back.
        kztest::runMessageLoopFor (5);

        // Each round's value reaches the ramp (else an earlier round's could stand for the last):
        // the low one is a state the next round starts from, the top one is awaited.
        const auto value = round % 2 == 0 ? 0.2f : 1.0f;
        // Even rounds send 0.2 and must bring the target below 1.9; odd rounds send 1.0 and must
        // bring it to 1.9952623. The two conditions exclude each other, so an odd round cannot
        // pass on the value an even round left.
        const auto atTop = [&] { return std::abs (record->target - 1.9952623f) < 1e-5f; };
        std::optional<kztest::Awaited> top;
        if (round % 2 == 1)
            top.emplace (atTop);

        // As a host's wrapper applies automation inside its process call.
        std::thread audio ([&]
        {
            // Only the two parameter calls are counted. Starting the thread allocates too, but
            // that happens outside this scope.
            kztest::AllocationCounter counter;
            param->setValue (value);
            param->sendValueChangedMessageToListeners (value);
            allocations += counter.count();
        });
        audio.join();
        if (top)
            EXPECT_TRUE (top->runMessageLoopUntilTrue()) << round;
        else
            EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return record->target < 1.9f; })) << round;
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (ProcessorIdentity, InstancesShareOneAdapter)
{
    // The adapter is shared by the whole process and may already have listeners, so the counts are
    // taken relative to the number found here. Each processor adds one listener when constructed
    // and takes it away when destroyed.
    auto& adapter = AppAdapterImpl::getInstance();
    const auto before = adapter.getNumActionListeners();
    {
        ZembrikProcessor a;
        {
            ZembrikProcessor b;
            EXPECT_EQ (adapter.getNumActionListeners(), before + 2);
        }
        EXPECT_EQ (&AppAdapterImpl::getInstance(), &adapter);
        EXPECT_EQ (adapter.getNumActionListeners(), before + 1);
        EXPECT_EQ (a.getName(), "Korvane-Zembrik");
    }
    EXPECT_EQ (adapter.getNumActionListeners(), before);
}

TEST (ProcessorIdentity, ActionListenersRegisterOnce)
{
    struct L : juce::ActionListener { void actionListenerCallback (const juce::String&) override {} } l;
    // A minimal concrete adapter, so the listener handling inherited from the base class is tested
    // on an instance of its own and not on the shared one, whose listeners would disturb the
    // absolute counts.
    struct Plain : cmn::IAppAdapter
    {
        juce::URL getWebsiteUrl() const override { return {}; }
        juce::String getLegalNotice() const override { return {}; }
        juce::String getVersionString() const override { return {}; }
        int getAboutImageResourceId() const override { return 0; }
        int getLicenseAgreementResourceId() const override { return 0; }
        juce::String getPresetFileExtension() const override { return {}; }
    } adapter;

    adapter.addActionListener (&l);
    adapter.addActionListener (&l);
    EXPECT_EQ (adapter.getNumActionListeners(), 1);
    // One removal undoes both additions, since the second was ignored. The broadcaster goes away
    // with the last listener, and the further removal below must cope with its absence.
    adapter.removeActionListener (&l);
    EXPECT_FALSE (adapter.hasActionBroadcaster());
    adapter.removeActionListener (&l);
    EXPECT_EQ (adapter.getNumActionListeners(), 0);
}

TEST (PeakAbsoluteValue, MatchesAPlainScanAtEveryLengthAndAlignment)
{
    // The fixed seed makes a failure repeat with the same data.
    juce::Random random (42);
    // The longest scan ends at index 3 + 80 = 83, inside the 96 elements. With the array aligned
    // to 16 bytes, offsets 0 to 3 put the start at each possible float position within a 16-byte
    // group.
    alignas (16) float data[96];
    for (int offset = 0; offset < 4; ++offset)
    {
        for (int count = 0; count <= 80; ++count)
        {
            for (auto& d : data)
                d = random.nextFloat() * 2.0f - 1.0f;
            // The noise lies between -1 and 1, so -3.5 is the peak wherever it lands, and only if
            // the sign is dropped. The guard is needed because nextInt requires a range above
            // zero.
            if (count > 0)
                data[offset + random.nextInt (count)] = -3.5f; // the peak can sit anywhere, negative

            // The third argument is a starting value for the peak: an empty range returns 0.25,
            // and so does a range whose samples are all quieter than that.
            float expected = 0.25f;
            for (int i = 0; i < count; ++i)
                expected = std::max (expected, std::abs (data[offset + i]));
            EXPECT_EQ (cmn::peakAbsoluteValue (data + offset, count, 0.25f), expected) << offset << "/" << count;
        }
    }
}

TEST (PeakAbsoluteValue, ReachesMagnitudeFindsOneSampleAtEveryPosition)
{
    const auto inf = std::numeric_limits<float>::infinity();
    // A sample equal to the limit counts as reaching it. NaN counts as reaching even an infinite
    // limit, whereas the largest finite float does not, so a limit of infinity asks only whether a
    // sample is not finite.
    struct Case { float sample, limit; bool found; };
    const Case cases[] = {
        { 100.0f, 100.0f, true },
        { -100.0f, 100.0f, true },
        { 99.99f, 100.0f, false },
        { std::numeric_limits<float>::quiet_NaN(), 100.0f, true },
        { -std::numeric_limits<float>::quiet_NaN(), inf, true },
        { -inf, inf, true },
        { std::numeric_limits<float>::max(), inf, false },
        { 0.0f, 0.0f, true },
    };

    // The highest index read is 3 + 36 - 1 = 38, so 40 elements hold each combination of offset
    // and count.
    alignas (16) float data[40];
    for (auto& c : cases)
        for (int offset = 0; offset < 4; ++offset)
            for (int count = 0; count <= 36; ++count)
                for (int at = -1; at < count; ++at) // -1: only quiet samples
                {
                    // The background stays within 0.5, far below the limits of 100 and infinity,
                    // so only the planted sample can be found. For the limit 0 it is silence,
                    // where each zero already reaches the limit.
                    for (int i = 0; i < 40; ++i)
                        data[i] = c.limit == 0.0f ? 0.0f : 0.5f * std::sin ((float) i);
                    if (at >= 0)
                        data[offset + at] = c.sample;
                    // With limit 0 the answer depends on the count alone: false for 0 samples,
                    // true from 1 on, even when nothing is planted. For the other limits a sample
                    // must be planted and its row must say it is found.
                    const auto expected = c.limit == 0.0f ? count > 0 : at >= 0 && c.found;
                    ASSERT_EQ (cmn::reachesMagnitude (data + offset, count, c.limit), expected)
                        << c.sample << " against " << c.limit << " at " << at << " of " << count << " from " << offset;
                }
}

// A host may run blocks on its message thread. The block that switches the factor only asks for
// the latency report (the report may start a thread and takes locks): it allocates, locks and
// posts nothing for it, and the report comes from the message loop afterwards.
TEST_F (ProcessorTest, ABlockOnTheMessageThreadOnlyAsksForItsLatencyReport)
{
    auto& tree = processor.getParameterTree();
    auto* factor = tree.getParameter (cmn::ParamIds::osFactor);
    tree.getParameter (cmn::ParamIds::osMode)->setValueNotifyingHost (1.0f); // linear phase: each factor has a latency
    kztest::runMessageLoopPastTimers (10); // the poll has seen this thread as the message thread
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());

    auto& stage = processor.getEffectsChain().getStage();
    // Read after the message loop has run, so a report caused by the mode change is not mistaken
    // for one made inside the block.
    const auto latencyBefore = processor.getLatencySamples();
    // The parameter holds an index, not the factor: 2 leads to 4x here, and 1 gives 2x in the next
    // test.
    factor->setValueNotifyingHost (factor->convertTo0to1 (2.0f));
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    std::size_t allocations = 0, locks = 0, writes = 0;
    // The switch may take more than one block, so the loop ends with the block in which the stage
    // reports 4x, and that block's counts are part of the totals. The bound of 50 turns a switch
    // that never comes into a failed assertion below.
    for (int i = 0; i < 50 && stage.getOversamplingFactor() != 4; ++i)
    {
        block.clear();
        const kztest::AudioThreadWatch watch;
        processor.processBlock (block, midi);
        allocations += watch.allocations();
        locks += watch.locks();
        writes += watch.writes();
    }
    ASSERT_EQ (stage.getOversamplingFactor(), 4);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_EQ (writes, 0u) << "a message was posted from the block";
    EXPECT_EQ (processor.getLatencySamples(), latencyBefore) << "reported inside the block";

    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return processor.getLatencySamples() == stage.getLatencySamples(); }));
}

TEST_F (ProcessorTest, OversamplingLatencyReachesTheProcessorAndTheBypassedRoad)
{
    auto& tree = processor.getParameterTree();
    auto* factor = tree.getParameter (cmn::ParamIds::osFactor);
    auto* mode = tree.getParameter (cmn::ParamIds::osMode);
    mode->setValueNotifyingHost (1.0f);
    factor->setValueNotifyingHost (factor->convertTo0to1 (1.0f)); // 2x linear phase

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    process (block); // the block that switches asks for a report of the latency, made off the message thread
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return processor.getLatencySamples() > 0; }));
    const auto latency = processor.getLatencySamples();
    EXPECT_EQ (latency, processor.getEffectsChain().getStage().getLatencySamples());
    EXPECT_GT (latency, 0);

    // The host's own bypass plays the input at the latency, once the pedal has crossfaded into it.
    const auto signal = [] (int n) { return n < 0 ? 0.0f : 0.001f * (float) (n % 257 + 1); };
    juce::AudioBuffer<float> bypassed (2, 256);
    juce::MidiBuffer midi;
    // The signal repeats every 257 samples, one more than a block, so consecutive blocks differ
    // and a delay wrong by a whole block would be noticed. Four blocks leave time for the
    // crossfade; the buffer is refilled each time, so only the last block's output is compared.
    for (int b = 0; b < 4; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                bypassed.setSample (ch, i, signal (b * 256 + i));
        processor.processBlockBypassed (bypassed, midi);
    }
    // Output sample i of the fourth block must be the input from latency samples earlier. For a
    // latency of 60, sample 0 would be signal (708) = 0.001 * (708 % 257 + 1) = 0.195.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (bypassed.getSample (0, i), signal (3 * 256 + i - latency)) << i;
}

// Bypassed by "bypass" or by the framework's bypassed process call, with an overdrive between
// input and output: each switch crossfades (no step larger than 1.5 times the steady sounds'
// largest), and after a tone cut while bypassed the pedal comes back silent.
TEST_F (ProcessorTest, BothBypassRoadsCrossfadeAndThePedalComesBackFromRest)
{
    // The fixture's pass-through graph would sound the same bypassed or not, and a missing
    // crossfade would go unnoticed. An overdrive makes the two sounds differ.
    const auto overdrive = juce::parseXML ("<effect_chain>"
        "<effect uid=\"" + juce::String (zbd::TubeScreamer::uid) + "\" inst=\"0\" name=\"\"><Parameters/><port_0 connection_0=\"-1\" connection_end_0=\"0\"/></effect>"
        "<effect uid=\"" + juce::String (zbd::InputProcessor::uid) + "\" inst=\"0\" name=\"\"><Parameters/><port_0 connection_0=\"0\" connection_end_0=\"0\"/></effect>"
        "<effect uid=\"" + juce::String (zbd::OutputProcessor::uid) + "\" inst=\"0\" name=\"\"><Parameters/></effect>"
        "</effect_chain>");
    ASSERT_TRUE (processor.getEffectsChain().restoreState (nullptr, *overdrive, {}, true));
    auto* bypass = processor.getBypassParameter();

    for (const bool framework : { false, true })
    {
        const auto what = framework ? "processBlockBypassed" : "bypass";
        processor.prepareToPlay (48000.0, 256);
        std::vector<float> out;
        long long position = 0;
        bool tone = true;
        // Appends channel 0 of each block to out and returns the new length, which serves as the
        // mark where the next section begins. The position runs on across calls, so the sine has
        // no phase jump of its own that could be taken for a switching click.
        const auto play = [&] (bool bypassed, double seconds)
        {
            // In the framework round the parameter is left alone; it is already off from the first
            // round's last play (false), so only the choice of process call bypasses.
            if (! framework)
                bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;
            // The block count is rounded down: 0.4 s gives 75 blocks or 19200 samples, and 0.2 s
            // gives 37 blocks or 9472 samples. The returned marks are therefore used as positions
            // instead of times.
            for (int b = 0; b < (int) (seconds * 48000.0 / 256.0); ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        block.setSample (ch, i, tone ? 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) (position + i) / 48000.0) : 0.0f);
                if (framework && bypassed)
                    processor.processBlockBypassed (block, midi);
                else
                    processor.processBlock (block, midi);
                for (int i = 0; i < 256; ++i)
                    out.push_back (block.getSample (0, i));
                position += 256;
            }
            return out.size();
        };
        const auto largestStep = [&] (size_t from, size_t to)
        {
            float largest = 0.0f;
            for (auto i = from + 1; i < to; ++i)
                largest = juce::jmax (largest, std::abs (out[i] - out[i - 1]));
            return largest;
        };

        const auto off = play (false, 0.4);
        const auto on = play (true, 0.4);
        const auto end = play (false, 0.4);
        // The last 4800 samples (100 ms) of each section serve as the settled sound, long after
        // its switch. Taking the largest of the three sets the bound by the steeper sound, since
        // either one may be the one being faded.
        const auto steady = juce::jmax (largestStep (off - 4800, off), largestStep (on - 4800, on), largestStep (end - 4800, end));
        EXPECT_LE (largestStep (off, off + 4800), 1.5f * steady) << what << ": to bypass";
        EXPECT_LE (largestStep (on, on + 4800), 1.5f * steady) << what << ": back on";

        play (true, 0.2);
        tone = false;
        // The marks leave the silent bypassed stretch out of the measurement. What is scanned,
        // from cut to back, is the time after the pedal returns with silent input, so any sound
        // there would come from state kept from before the bypass.
        const auto cut = play (true, 0.2);
        const auto back = play (false, 0.3);
        float peak = 0.0f;
        for (auto i = cut; i < back; ++i)
            peak = juce::jmax (peak, std::abs (out[i]));
        // The bound is 10^-4.5, which is -90 dB relative to 1.0.
        EXPECT_LT (peak, 3.1622777e-5f) << what << ": switched on after the tone was cut while bypassed";
    }
    bypass->setValueNotifyingHost (0.0f);
}

TEST_F (ProcessorTest, BypassParameterIsTheStagesAndTempoReachesTheNodes)
{
    // Compares pointers: the host's bypass parameter must be the very object the stage reads, not
    // a second one of the same name.
    EXPECT_EQ (processor.getBypassParameter(), processor.getEffectsChain().getStage().getBypassParameter());
    EXPECT_EQ (processor.getBypassParameter()->getName (100), "Bypass");

    FixedPlayHead head;
    head.info = juce::AudioPlayHead::PositionInfo();
    head.info->setBpm (141.0);
    processor.setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 64);
    process (block);
    // The other tempo test reads the processor's own value; this one checks that it was handed on
    // to the effects chain. After the play head is removed, the next block must bring back 120 and
    // not keep 141.
    EXPECT_EQ (processor.getEffectsChain().getTempo(), 141.0);
    processor.setPlayHead (nullptr);
    process (block);
    EXPECT_EQ (processor.getEffectsChain().getTempo(), 120.0);
}

TEST_F (ProcessorTest, AnalysersGetAudioOnlyWhileAReaderIsRegistered)
{
    auto& input = processor.getInputAnalyser();
    auto& output = processor.getOutputAnalyser();
    EXPECT_TRUE (input.isThreadRunning());
    EXPECT_TRUE (output.isThreadRunning());

    // The level shows whether audio arrived; its buffers are sized by prepare.
    input.setMode (fftModeSpectrum | fftModeRmsLevel);
    output.setMode (fftModeSpectrum | fftModeRmsLevel);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto step = juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
    double phase = 0.0;
    // Feeds 40 blocks, 10240 samples or about 213 ms, of a 1 kHz sine. The phase is carried
    // between blocks and calls, as a jump would disturb the level, and the block is refilled
    // because processing overwrites it.
    const auto processSine = [&]
    {
        for (int n = 0; n < 40; ++n)
        {
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, i, 0.5f * (float) std::sin (phase + step * i));
            phase = std::fmod (phase + step * 256, juce::MathConstants<double>::twoPi);
            processor.processBlock (block, midi);
        }
    };

    processSine();
    // -100 is the level as long as no audio has arrived. This must be checked before the readers
    // exist, since the same sine then raises it.
    EXPECT_EQ (input.getLevel(), -100.0f) << "fed without a reader";
    EXPECT_EQ (output.getLevel(), -100.0f) << "fed without a reader";

    {
        // Registration lasts as long as these two objects, so the analysers are fed only inside
        // this scope. The counter comes after them to keep the cost of registering out of the
        // count.
        FftAnalyserClient inputReader (input), outputReader (output);
        kztest::AllocationCounter counter;
        processSine();
        EXPECT_EQ (counter.count(), 0u) << "feeding the analysers allocated";
        // The RMS of a sine is its amplitude divided by the square root of 2: 0.5 gives about
        // 0.354, or -9.03 dB. Both analysers expect the same level because the graph only passes
        // its input.
        const auto rmsDb = 20.0f * std::log10 (0.5f / std::sqrt (2.0f));
        EXPECT_NEAR (input.getLevel(), rmsDb, 0.1f);
        EXPECT_NEAR (output.getLevel(), rmsDb, 0.1f);
    }

    processor.releaseResources();
    EXPECT_FALSE (input.isThreadRunning());
    EXPECT_FALSE (output.isThreadRunning());
}
