#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/MessagePump.h"
#include "support/AllocationCounter.h"
#include "host/LoadedPlugin.h"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_vst3host_test
{

// Loads the built VST3 bundle through the framework's VST3 hosting, as a DAW would.
namespace
{
using kztest::loadPlugin;
using kztest::findParameter;
using kztest::RestartFromAnotherThreadFilter;

/** An empty graph is silent when fully wet; all dry, the input passes. */
void playDryOnly (juce::AudioPluginInstance& plugin)
{
    if (auto* mix = findParameter (plugin, "Dry/Wet Proportion"))
        mix->setValueNotifyingHost (0.0f);
}

/** A string plucked at sample 0 and played from the given sample on; silence for a negative start. */
void fillPluck (juce::AudioBuffer<float>& b, double sampleRate, int start)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, start < 0 ? 0.0f
                                          : 0.3f * (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * (start + i) / sampleRate)
                                                            * std::exp (-(start + i) / (0.3 * sampleRate))));
}

/** An instance with its default preset in place and the given stage settings, prepared
    afresh, so two of them fed the same blocks give the same output. */
std::unique_ptr<juce::AudioPluginInstance> loadWithDefaultPreset (double rate, int osMode, int osFactor, float wet)
{
    auto plugin = loadPlugin (rate, 512);
    if (plugin == nullptr)
        return nullptr;
    auto* mode = findParameter (*plugin, "Oversampling Mode");
    auto* factor = findParameter (*plugin, "Oversampling Factor");
    auto* mix = findParameter (*plugin, "Dry/Wet Proportion");
    if (mode == nullptr || factor == nullptr || mix == nullptr)
        return nullptr;
    mode->setValueNotifyingHost ((float) osMode);
    factor->setValueNotifyingHost ((float) osFactor / 4.0f);
    mix->setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (rate, 512);

    // The plug-in restores its default preset on its own message thread; until then the graph
    // is empty and, all wet, silent. An oversampled graph reports its latency from there after
    // the block that switched the oversampler: then the restore is through.
    // The host learns of the latency through its own message loop.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    const auto restored = kztest::runMessageLoopUntilReady ([&]
    {
        fillPluck (block, rate, 0);
        plugin->processBlock (block, midi);
        return block.getMagnitude (0, 512) > 0.0f && (osFactor == 0 || plugin->getLatencySamples() > 0);
    });
    if (! restored)
        return nullptr;

    mix->setValueNotifyingHost (wet);
    plugin->releaseResources();
    plugin->prepareToPlay (rate, 512);
    return plugin;
}

void fillSine (juce::AudioBuffer<float>& b, double sampleRate, int offset)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (i + offset) / sampleRate));
}
} // namespace

TEST (Vst3Host, DescribesTheProduct)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, kztest::inBuild (KZ_VST3_BUNDLE_IN_BUILD).getFullPathName());
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Korvane-Zembrik");
    EXPECT_FALSE (types[0]->isInstrument);
    EXPECT_EQ (types[0]->numInputChannels, 2);
    EXPECT_EQ (types[0]->numOutputChannels, 2);
}

TEST (Vst3Host, ListsOneProgramNamedDefault)
{
    // The framework's host shows no list of one program, so the plug-in's unit info is asked
    // directly, as a host or validator that shows the list does.
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    struct UnitInfoReader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IUnitInfo* info = nullptr;
            if (client.getIComponentPtr()->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &info) != Steinberg::kResultOk)
                return;

            lists = info->getProgramListCount();
            Steinberg::Vst::ProgramListInfo list {};
            if (lists > 0 && info->getProgramListInfo (0, list) == Steinberg::kResultOk)
            {
                programs = list.programCount;
                Steinberg::Vst::String128 name {};
                if (info->getProgramName (list.id, 0, name) == Steinberg::kResultOk)
                    firstName = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
            }
            info->release();
        }

        int lists = -1, programs = -1;
        juce::String firstName;
    } reader;
    plugin->getExtensions (reader);

    EXPECT_EQ (reader.lists, 1);
    EXPECT_EQ (reader.programs, 1);
    EXPECT_EQ (reader.firstName, "Default");
}

TEST (Vst3Host, AcceptsMatchingMonoAndStereoLayoutsOnly)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool ok; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
    };
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->setBusesLayout (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Vst3Host, ExposesTheMainParameters)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    for (auto* name : { "Mode", "In Gain", "Out Gain", "Dry/Wet Proportion", "Oversampling Factor", "Oversampling Mode",
                        "Same settings for rendering", "Rendering OS Factor", "Rendering OS Mode" })
        EXPECT_NE (findParameter (*plugin, name), nullptr) << name;

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    int bypassCount = 0;
    for (auto* p : plugin->getParameters())
        bypassCount += p->getName (100).containsIgnoreCase ("bypass") ? 1 : 0;
    EXPECT_EQ (bypassCount, 1) << "the host must see one bypass only";

    auto* out = findParameter (*plugin, "Out Gain");
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->getText (1.0f, 100), "+6.0 dB");
}

TEST (Vst3Host, ProcessesAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto plugin = loadPlugin (rate, 512);
        ASSERT_NE (plugin, nullptr);
        playDryOnly (*plugin); // a new instance's graph is empty
        plugin->prepareToPlay (rate, 512);

        juce::MidiBuffer midi;
        double energy = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            fillSine (buffer, rate, block * 512);
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << rate;
                    energy += buffer.getSample (ch, i) * buffer.getSample (ch, i);
                }
        }
        EXPECT_GT (energy, 1.0) << "audio passes at " << rate;
        plugin->releaseResources();
    }
}

TEST (Vst3Host, AProcessCallAllocatesNothing)
{
    // The whole road a host's block takes: the host side, the VST3 wrapper, the full default
    // graph oversampled and all wet.
    RestartFromAnotherThreadFilter filter; // the oversampling latency reaches the host
    auto plugin = loadWithDefaultPreset (48000.0, 0, 2, 1.0f);
    ASSERT_NE (plugin, nullptr);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    std::size_t allocations = 0;
    for (int i = 0; i < 200; ++i)
    {
        fillSine (block, 48000.0, i * 512);
        const kztest::AllocationCounter counter;
        plugin->processBlock (block, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u) << "allocations in 200 process calls";
    plugin->releaseResources();
}

TEST (Vst3Host, NaNInTheInputSilencesItsBlockAndTheWetGraphPlaysOnAsWithoutIt)
{
    // Oversampling choices: mode 0 min. phase, 1 linear phase; factor 0 off .. 4 16x.
    struct Case { double rate; int osMode, osFactor; float wet; int nanAt; };
    const Case cases[] = {
        { 48000.0, 0, 0, 1.0f, 100 },
        { 44100.0, 0, 2, 0.5f, 509 }, // 4x min. phase: the NaN sits in the dry delay at the block's end
        { 96000.0, 1, 1, 0.5f, 490 }, // 2x linear phase
    };

    RestartFromAnotherThreadFilter filter; // the oversampling latency reaches the host
    for (auto& c : cases)
    {
        const auto what = juce::String (c.rate) + " Hz, oversampling " + juce::String (c.osMode) + "/" + juce::String (c.osFactor);
        auto plugin = loadWithDefaultPreset (c.rate, c.osMode, c.osFactor, c.wet);
        auto reference = loadWithDefaultPreset (c.rate, c.osMode, c.osFactor, c.wet);
        ASSERT_TRUE (plugin != nullptr && reference != nullptr) << what;

        // The same history in both; the string rings out, so the reference's silent block
        // below leaves no sound in its oversampler that the reset one lacks.
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, 512), other (2, 512);
        int position = 0;
        for (int i = 0; i < 40; ++i, position += 512)
        {
            fillPluck (block, c.rate, i < 8 ? position : -1);
            other.makeCopyOf (block);
            plugin->processBlock (block, midi);
            reference->processBlock (other, midi);
        }

        fillPluck (block, c.rate, 0);
        block.setSample (0, c.nanAt, std::numeric_limits<float>::quiet_NaN());
        plugin->processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f) << what;
        other.clear();
        reference->processBlock (other, midi);

        float peak = 0.0f;
        for (int i = 0; i < 4; ++i, position += 512)
        {
            fillPluck (block, c.rate, i * 512);
            other.makeCopyOf (block);
            plugin->processBlock (block, midi);
            reference->processBlock (other, midi);
            peak = juce::jmax (peak, other.getMagnitude (0, 512));
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 512; ++n)
                    ASSERT_NEAR (block.getSample (ch, n), other.getSample (ch, n), 1e-4f) << what << ", block " << i << ", sample " << n;
        }
        EXPECT_GT (peak, 0.01f) << what << ": the graph plays";
        plugin->releaseResources();
        reference->releaseResources();
    }
}

TEST (Vst3Host, StateRoundTrips)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    auto* out = findParameter (*first, "Out Gain");
    auto* mode = findParameter (*first, "Mode");
    ASSERT_TRUE (out != nullptr && mode != nullptr);
    out->setValueNotifyingHost (0.5f);
    mode->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (findParameter (*second, "Out Gain")->getValue(), 0.5f, 1e-6f);
    EXPECT_NEAR (findParameter (*second, "Mode")->getValue(), 1.0f, 1e-6f);

    // A corrupt blob changes nothing and does not crash.
    juce::MemoryBlock garbage (state.getSize(), true);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) (i * 37);
    second->setStateInformation (garbage.getData(), (int) garbage.getSize());
    EXPECT_NEAR (findParameter (*second, "Out Gain")->getValue(), 0.5f, 1e-6f);
}

TEST (Vst3Host, ReportsTheOversamplingLatency)
{
    RestartFromAnotherThreadFilter filter;
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* factor = findParameter (*plugin, "Oversampling Factor");
    auto* mode = findParameter (*plugin, "Oversampling Mode");
    ASSERT_TRUE (factor != nullptr && mode != nullptr);
    playDryOnly (*plugin);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    struct Case { float mode, factor; int latency; };
    const Case cases[] = {
        { 1.0f, 0.25f, 49 }, // linear phase 2x
        { 1.0f, 1.0f, 67 },  // linear phase 16x
        { 0.0f, 0.5f, 6 },   // minimum phase 4x
        { 0.0f, 0.0f, 0 },   // off
    };
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    for (auto& c : cases)
    {
        // The change reaches the plug-in with the next block; the oversampler switches once
        // what still sounds has faded out, and the host hears of the latency on its message loop.
        mode->setValueNotifyingHost (c.mode);
        factor->setValueNotifyingHost (c.factor);
        // A case may keep the latency of the one before.
        EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&]
        {
            block.clear();
            plugin->processBlock (block, midi);
            return plugin->getLatencySamples() == c.latency;
        })) << "expected " << c.latency << ", the host sees " << plugin->getLatencySamples();

        // The input comes out late by exactly that latency.
        block.clear();
        block.setSample (0, 0, 1.0f);
        plugin->processBlock (block, midi);
        EXPECT_NEAR (block.getSample (0, c.latency), 1.0f, 1e-4f) << c.latency;
    }
    plugin->releaseResources();
    // One per case, and one for the values the host's set-up call changed.
    EXPECT_LE (filter.restartsFromAnotherThread.load(), 5);
}

namespace
{
/** The latency the plug-in gives when asked through its VST3 audio processor, as a host asks
    when its prepare has returned; -1 when it cannot be asked. */
int askedLatency (juce::AudioPluginInstance& plugin)
{
    struct Reader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            if (client.getIComponentPtr()->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk)
                return;
            latency = (int) processor->getLatencySamples();
            processor->release();
        }

        int latency = -1;
    } reader;
    plugin.getExtensions (reader);
    return reader.latency;
}
} // namespace

// A host prepares on its thread while the plug-in reports a latency: the block before switched
// the oversampler, and the plug-in's report of it is held inside its call to the host (as by a
// host that answers the restart on another thread and waits for that) while the host prepares
// at another factor. The framework hears of the latency from one thread at a time: under
// ThreadSanitizer, two calls without an order between them fail the test. Each prepare leaves
// the latency it prepared for, and the host's view ends there.
TEST (Vst3Host, APrepareWhileALatencyReportIsUnderWayKeepsOneOrder)
{
    RestartFromAnotherThreadFilter filter;
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* factor = findParameter (*plugin, "Oversampling Factor");
    auto* mode = findParameter (*plugin, "Oversampling Mode");
    ASSERT_TRUE (factor != nullptr && mode != nullptr);
    playDryOnly (*plugin);
    mode->setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (48000.0, 512);

    struct Case { float factor; int latency; };
    const Case cases[] = { { 0.25f, 49 }, { 1.0f, 67 }, { 0.0f, 0 }, { 0.5f, 61 } }; // linear phase 2x, 16x, off, 4x
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    for (size_t round = 0; round < 6; ++round)
    {
        // Each differs from the latency before it.
        const auto& switched = cases[(2 * round) % std::size (cases)];
        const auto& prepared = cases[(2 * round + 1) % std::size (cases)];

        // The silent block switches at once; the plug-in then reports the latency.
        filter.holdNextRestart();
        factor->setValueNotifyingHost (switched.factor);
        block.clear();
        plugin->processBlock (block, midi);
        const auto held = filter.waitUntilRestartHeld();

        factor->setValueNotifyingHost (prepared.factor);
        plugin->releaseResources();
        plugin->prepareToPlay (48000.0, 512);
        const auto latency = askedLatency (*plugin);
        filter.releaseRestart();
        ASSERT_TRUE (held) << "round " << round << ": the plug-in told the host of no latency";
        ASSERT_EQ (latency, prepared.latency) << "round " << round;
        // The host hears of the prepared latency last, whatever the order of the reports.
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return plugin->getLatencySamples() == prepared.latency; }))
            << "round " << round << ": the host sees " << plugin->getLatencySamples() << ", not " << prepared.latency;
    }
    plugin->releaseResources();
}

TEST (Vst3Host, ForwardsVolumeToneAndSustainAfterTheMainParameters)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    const int n = params.size();
    ASSERT_GT (n, 3);
    EXPECT_EQ (params[n - 3]->getName (100), "Volume");
    EXPECT_EQ (params[n - 2]->getName (100), "Tone");
    EXPECT_EQ (params[n - 1]->getName (100), "Sustain");
    for (auto* main : { "Out Gain", "Dry/Wet Proportion", "Rendering OS Mode" })
    {
        auto* p = findParameter (*plugin, main);
        ASSERT_NE (p, nullptr) << main;
        EXPECT_LT (params.indexOf (p), n - 3) << main;
    }
    EXPECT_NE (params[n - 1]->getText (0.5f, 100), "") << "a bound control shows its node's texts";
}

TEST (Vst3Host, AutomatingSustainChangesTheSound)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* sustain = findParameter (*plugin, "Sustain");
    ASSERT_NE (sustain, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // The same input, rendered after the host moved "Sustain"; the plug-in applies a host
    // value on its message thread, so the blocks between let that happen.
    auto render = [&] (float value)
    {
        sustain->setValueNotifyingHost (value);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < 40; ++i)
        {
            fillSine (block, 48000.0, i * 512);
            plugin->processBlock (block, midi);
            kztest::runMessageLoopFor (5);
        }
        fillSine (block, 48000.0, 0);
        plugin->processBlock (block, midi);
        return block;
    };

    const auto low = render (0.0f);
    const auto differenceFrom = [&low] (const juce::AudioBuffer<float>& other)
    {
        double difference = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                difference += std::abs (other.getSample (ch, i) - low.getSample (ch, i));
        return difference / 1024.0;
    };
    // The plug-in's message thread may not have run yet on a busy machine: render again until
    // the new value has reached the sound (or the wait's bound).
    auto high = render (1.0f);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
    while (differenceFrom (high) <= 0.01 && juce::Time::getMillisecondCounter() < end)
        high = render (1.0f);
    EXPECT_NEAR (sustain->getValue(), 1.0f, 1e-6f);
    EXPECT_GT (differenceFrom (high), 0.01) << "the fuzz drive's sustain follows the host";
    plugin->releaseResources();
}
} // namespace kz_vst3host_test
