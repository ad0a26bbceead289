#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/MessagePump.h"
#include "host/HostState.h"
#include "host/LoadedPlugin.h"
#include "host/PedalGraph.h"
#include "host/QuietSwap.h"
#include "host/RealTimePlayer.h"
#include "effects/InputProcessor.h"
#include "effects/OutputProcessor.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_state_load_host_test
{

// A host loads a state of its own (a preset from its own browser) on its message thread while
// its audio thread keeps playing at real-time pace: the pedal fades the old sound out and the
// new one in with at most 64 silent samples between them, at every block size, as a preset step
// from the editor does. The new nodes are built before the fade; only their swap falls between
// two blocks. A longer graph takes longer to build: built inside the silence, it holds the sound
// out for hundreds of samples. The median silence of the loads at a block size is held to the
// bound whatever the machine does: the work inside the silence keeps the message thread from a
// core on a busy machine, which may excuse a row, never most of them.
namespace
{
const juce::String toneUid ("FAD8DF73-921A-405F-94F7-495C48440AA5");
using kztest::clipperUid;
using kztest::driveUid;

/** Each effect element of the chain with this uid. */
void forEachEffect (juce::XmlElement& chain, const juce::String& uid, const std::function<void (juce::XmlElement&)>& change)
{
    for (auto* effect : chain.getChildWithTagNameIterator ("effect"))
        if (effect->getStringAttribute ("uid") == uid)
            change (*effect);
}

void setNodeValue (juce::XmlElement& effect, const juce::String& id, double value)
{
    if (auto* parameters = effect.getChildByName ("Parameters"))
        for (auto* p : parameters->getChildWithTagNameIterator ("PARAM"))
            if (p->getStringAttribute ("id") == id)
                p->setAttribute ("value", value);
}

/** The value of a node's parameter in a chain state; -1 when the chain has no such node. */
double nodeValue (juce::XmlElement& chain, const juce::String& uid, const juce::String& id)
{
    double value = -1.0;
    forEachEffect (chain, uid, [&] (juce::XmlElement& effect)
    {
        if (auto* parameters = effect.getChildByName ("Parameters"))
            if (auto* p = parameters->getChildByAttribute ("id", id))
                value = p->getDoubleAttribute ("value");
    });
    return value;
}

/** Puts copies of the chain's drive, each with its own instance number, in series after it: a
    longer graph, whose nodes take longer to build and prepare. */
void putDrivesAfterTheDrive (juce::XmlElement& chain, int count)
{
    auto* drive = kztest::driveIn (chain);
    if (drive == nullptr)
        return;
    // Connections name the target's index among the effects, the input and output nodes apart.
    int effects = 0;
    for (auto* effect : chain.getChildWithTagNameIterator ("effect"))
        if (const auto uid = effect->getStringAttribute ("uid"); uid != zbd::InputProcessor::uid && uid != zbd::OutputProcessor::uid)
            ++effects;

    auto* port = drive->getChildByName ("port_0");
    const auto next = port->getIntAttribute ("connection_0");
    for (int i = 0; i < count; ++i)
    {
        auto* copy = chain.createNewChildElement ("effect");
        *copy = *drive;
        copy->setAttribute ("inst", i + 1);
        copy->getChildByName ("port_0")->setAttribute ("connection_0", i + 1 < count ? effects + i + 1 : next);
    }
    port->setAttribute ("connection_0", effects);
}

/** The number of effect elements of the chain with this uid. */
int countOf (juce::XmlElement& chain, const juce::String& uid)
{
    int count = 0;
    forEachEffect (chain, uid, [&count] (juce::XmlElement&) { ++count; });
    return count;
}

/** The graph of the preset the document names. */
juce::XmlElement* presetChainIn (juce::XmlElement& document)
{
    auto* presetState = document.getChildByName ("Preset_State");
    auto* preset = presetState != nullptr ? presetState->getChildByName ("Preset") : nullptr;
    return preset != nullptr ? preset->getChildByName ("effect_chain") : nullptr;
}
} // namespace

TEST (Vst3HostStateLoad, AHostsStateLoadWhileItPlaysIsSilentForAtMost64Samples)
{
    kztest::RestartFromAnotherThreadFilter filter; // the loaded factor's latency reaches the host

    for (auto blockSize : { 32, 64, 1024, 2048 })
    {
        SCOPED_TRACE (juce::String (blockSize) + " samples a block");
        auto plugin = kztest::loadPlugin (48000.0, blockSize);
        ASSERT_NE (plugin, nullptr);

        // The instance's own state with the default preset, and two the host kept earlier: one
        // with the preset changed in Tone and Sustain, one saved on a preset with another graph.
        const auto playing = kztest::readDocumentWithItsPreset (*plugin);
        ASSERT_NE (playing, nullptr);
        ASSERT_NE (presetChainIn (*playing), nullptr);

        juce::XmlElement toneAndSustain (*playing);
        toneAndSustain.getChildByName ("Preset_State")->setAttribute ("preset_dirty", 1);
        auto* chain = toneAndSustain.getChildByName ("effect_chain");
        forEachEffect (*chain, toneUid, [] (juce::XmlElement& e) { setNodeValue (e, "tone", 0.9); });
        forEachEffect (*chain, driveUid, [] (juce::XmlElement& e) { setNodeValue (e, "sustain", 1.0); });

        juce::XmlElement otherGraph (*playing);
        kztest::putClipperForDrive (*otherGraph.getChildByName ("effect_chain"));
        kztest::putClipperForDrive (*presetChainIn (otherGraph));

        juce::XmlElement longerGraph (*playing);
        longerGraph.getChildByName ("Preset_State")->setAttribute ("preset_dirty", 1);
        putDrivesAfterTheDrive (*longerGraph.getChildByName ("effect_chain"), 8);

        struct Load
        {
            const char* what;
            juce::MemoryBlock state;
            std::function<bool (juce::XmlElement& chain)> landed;
        };
        const Load loads[] = {
            { "a state changed in Tone and Sustain", kztest::hostStateOf (toneAndSustain),
              [] (juce::XmlElement& c) { return std::abs (nodeValue (c, toneUid, "tone") - 0.9) < 1.0e-3 && std::abs (nodeValue (c, driveUid, "sustain") - 1.0) < 1.0e-3; } },
            { "a state with the clipper for the drive", kztest::hostStateOf (otherGraph),
              [] (juce::XmlElement& c) { return nodeValue (c, driveUid, "sustain") < 0.0 && std::abs (nodeValue (c, clipperUid, "sustain") - 0.8) < 1.0e-3; } },
            { "a state with eight more drives after the drive", kztest::hostStateOf (longerGraph),
              [] (juce::XmlElement& c) { return countOf (c, driveUid) == 9; } },
            { "the state it started with", kztest::hostStateOf (*playing),
              [original = nodeValue (*playing->getChildByName ("effect_chain"), toneUid, "tone")] (juce::XmlElement& c)
              { return nodeValue (c, clipperUid, "sustain") < 0.0 && std::abs (nodeValue (c, toneUid, "tone") - original) < 1.0e-3; } },
        };

        plugin->prepareToPlay (48000.0, blockSize);
        std::vector<size_t> silences; // excused or not
        {
            const kztest::MessageThreadWatch messageThread;
            kztest::RealTimePlayer player (*plugin, blockSize);
            ASSERT_TRUE (player.playFor (1.0));

            // Twice round, so that a busy machine that stretches a few loads leaves the median alone.
            for (size_t i = 0; i < 2 * std::size (loads); ++i)
            {
                const auto& load = loads[i % std::size (loads)];
                ASSERT_TRUE (player.playFor (0.3));
                const auto from = player.position();
                const auto level = player.peak (from - (size_t) (0.1 * 48000.0), from);
                // On the host's message thread, the one the plug-in's editor would run on.
                plugin->setStateInformation (load.state.getData(), (int) load.state.getSize());
                ASSERT_TRUE (player.playFor (0.3));
                const auto to = player.position();

                const auto loaded = kztest::readDocument (*plugin);
                ASSERT_NE (loaded, nullptr);
                EXPECT_TRUE (load.landed (*loaded->getChildByName ("effect_chain"))) << load.what << " was not loaded";

                EXPECT_GT (player.peak (to - (size_t) (0.1 * 48000.0), to), 0.05f) << load.what << ": the note plays after the load";
                kztest::expectAQuietSwap (player, messageThread, blockSize, from, to, level, load.what, true);
                ASSERT_FALSE (HasFatalFailure());
                silences.push_back (player.longestSilence (from, to));
            }
        }
        plugin->releaseResources();
        kztest::expectAMedianSilenceOfAtMost64Samples (silences, blockSize);
    }
}

namespace
{
/** A forwarded control as the host sees it, and the node's parameter it stands for in a state. */
struct Forwarded
{
    const char* hostName;
    const char* uid;
    int instance;
    const char* id;
};

const Forwarded forwardedControls[] = {
    { "Volume", "2014CA72-561A-4B6C-8063-1AE49A46906F", 1, "gain" },
    { "Tone", "FAD8DF73-921A-405F-94F7-495C48440AA5", 0, "tone" },
    { "Sustain", "B3611F91-7CE6-484D-A065-B1A6A030CDF4", 0, "sustain" },
};

/** The node's value of a forwarded control in a state document; NaN when it is not there. */
double valueIn (const juce::XmlElement* document, const Forwarded& control)
{
    if (auto* chain = document != nullptr ? document->getChildByName ("effect_chain") : nullptr)
        for (auto* effect : chain->getChildWithTagNameIterator ("effect"))
            if (effect->getStringAttribute ("uid") == control.uid && effect->getIntAttribute ("inst", -1) == control.instance)
                if (auto* parameters = effect->getChildByName ("Parameters"))
                    if (auto* p = parameters->getChildByAttribute ("id", control.id))
                        return p->getDoubleAttribute ("value");
    return std::nan ("");
}

/** How far one shape of a period is from another, in dB against the other's energy. */
float differenceDb (const std::vector<float>& shape, const std::vector<float>& reference)
{
    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        difference += (double) (shape[i] - reference[i]) * (shape[i] - reference[i]);
        energy += (double) reference[i] * reference[i];
    }
    return (float) (10.0 * std::log10 (juce::jmax (difference, 1.0e-20) / juce::jmax (energy, 1.0e-20)));
}
} // namespace

// The host sets Volume, Tone or Sustain on a thread of its own and loads the state it kept before
// at once or a few milliseconds after the value reached the plug-in (its compare of a plug-in's
// state, pluginval's "state restoration"), while blocks play and without blocks: the loaded state
// is what plays, what the host reads back and what a save holds. The node's parameter takes a host value at once and its tree, which
// the load compares with and a save copies, hears of it on the plug-in's message thread only later.
TEST (Vst3HostStateLoad, AStateLoadRightAfterAHostsValueEndsWithTheLoadedState)
{
    kztest::RestartFromAnotherThreadFilter filter; // the load's values reach the host from a thread of the plug-in's
    constexpr int blockSize = 256;
    auto plugin = kztest::loadPlugin (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    const auto kept = kztest::readDocumentWithItsPreset (*plugin);
    ASSERT_NE (kept, nullptr);
    const auto keptState = kztest::hostStateOf (*kept);

    plugin->prepareToPlay (48000.0, blockSize);
    kztest::RealTimePlayer player (*plugin, blockSize);
    ASSERT_TRUE (player.playFor (1.0));
    // What plays: the shape of the tone's period over the last 0.1 s, against the kept state's.
    const auto shapeNow = [&player] { const auto to = player.position(); return player.averagePeriod (to - 4800, to); };
    const auto keptShape = shapeNow();

    // One write and load: the write on a thread of the host's, the load on its message thread.
    // While blocks play the value reaches the plug-in in the next block; without blocks (as in
    // pluginval's state restoration) only in the state call, which hands the host's values over first.
    const auto writeThenLoad = [&] (const Forwarded& control, float keptValue, float hostValue, int delayMs, bool playing)
    {
        auto* parameter = kztest::findParameter (*plugin, control.hostName);
        std::thread host ([&]
        {
            const auto handedAfter = player.position() + 2 * (size_t) blockSize;
            parameter->setValue (hostValue);
            if (playing)
                kztest::spinUntil ([&] { return player.position() >= handedAfter; });
        });
        host.join();
        std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
        plugin->setStateInformation (keptState.getData(), (int) keptState.getSize());

        const auto saved = kztest::readDocument (*plugin);
        EXPECT_NEAR (valueIn (saved.get(), control), valueIn (kept.get(), control), 1.0e-4) << "a save right after the load";
        if (playing)
        {
            EXPECT_TRUE (player.playFor (0.3));
            EXPECT_LT (differenceDb (shapeNow(), keptShape), -40.0f) << "what plays";
        }
        EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return std::abs (parameter->getValue() - keptValue) < 1.0e-4f; }))
            << "the host reads back " << parameter->getValue() << ", the state holds " << keptValue;
        const auto savedLater = kztest::readDocument (*plugin);
        EXPECT_NEAR (valueIn (savedLater.get(), control), valueIn (kept.get(), control), 1.0e-4) << "a save once the plug-in's messages ran";
    };

    for (const bool playing : { true, false })
    {
        if (! playing)
            player.stopPlaying();

        for (const auto& control : forwardedControls)
        {
            SCOPED_TRACE (juce::String (control.hostName) + (playing ? ", blocks playing" : ", no blocks"));
            auto* parameter = kztest::findParameter (*plugin, control.hostName);
            ASSERT_NE (parameter, nullptr);
            const auto keptValue = parameter->getValue();
            const auto hostValue = keptValue > 0.5f ? 0.05f : 0.95f;

            if (playing)
            {
                // The host's value alone is heard: a load that left it in place would play it.
                parameter->setValue (hostValue);
                ASSERT_TRUE (player.playFor (0.3));
                ASSERT_GT (differenceDb (shapeNow(), keptShape), -20.0f) << "the host's value changes what plays";
                plugin->setStateInformation (keptState.getData(), (int) keptState.getSize());
                ASSERT_TRUE (player.playFor (0.3));
                ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return std::abs (parameter->getValue() - keptValue) < 1.0e-4f; }));
            }

            for (const int delayMs : { 0, 2, 10, 50, 0, 2, 10, 50 })
            {
                SCOPED_TRACE ("load " + juce::String (delayMs) + " ms after the host's value reached the plug-in");
                writeThenLoad (control, keptValue, hostValue, delayMs, playing);
                if (HasFailure())
                    break;
            }
            if (HasFailure())
                break;
        }
    }
    plugin->releaseResources();
}
} // namespace kz_state_load_host_test
