#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/MessagePump.h"
#include "host/HostState.h"
#include "host/LoadedPlugin.h"
#include "host/PedalGraph.h"
#include "host/QuietSwap.h"
#include "effects/InputProcessor.h"
#include "effects/OutputProcessor.h"

#include <cmath>
#include <functional>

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
