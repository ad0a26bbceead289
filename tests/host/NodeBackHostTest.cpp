#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/MessagePump.h"
#include "support/XInput.h"
#include "host/LoadedPlugin.h"
#include "host/PedalGraph.h"
#include "host/HostState.h"
#include "host/PedalLed.h"
#include "host/ShownView.h"
#include "host/UserPresets.h"
#include "core/Preset.h"
#include "core/UserPresetsFolder.h"
#include "unit/presets/PresetTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

#include <X11/keysym.h>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_node_back_host_test
{

// Nodes come back into the pedal by the user's Undo and Redo, after the host has prepared it
// for another rate or block size while they were out (A/B, preset steps), and by preset steps
// before such a prepare. The next bypass or oversampling switch puts every node back at rest:
// from then on the pedal plays sample for sample as a new instance in the same state prepared
// for the set-up it plays at. Through the built bundle, in a host window, with the X server's
// pointer and keys; the host prepares while no block plays, as DAWs do.
namespace
{
using kztest::clipperUid;
using kztest::driveIn;
using kztest::driveUid;

/** The host's set-up: a rate and the most samples per block. */
struct HostSetUp
{
    double rate;
    int block;
};

/** "Fuzz Wall": the drive's four stages at full sustain and some smoothing. "Clipper": the
    fuzz clipper in the drive's place. */
bool writeUserPresets()
{
    const auto fuzzWall = kztest::writeUserPreset ("Fuzz Wall", [] (juce::XmlElement& chain)
    {
        if (auto* drive = driveIn (chain))
            for (auto* p : drive->getChildByName ("Parameters")->getChildWithTagNameIterator ("PARAM"))
            {
                const auto id = p->getStringAttribute ("id");
                if (id == "sustain")
                    p->setAttribute ("value", 1.0);
                if (id == "n_stages")
                    p->setAttribute ("value", 3.0);
                if (id == "smoothing")
                    p->setAttribute ("value", 0.6);
            }
    });
    const auto clipper = kztest::writeUserPreset ("Clipper", kztest::putClipperForDrive);
    return fuzzWall && clipper;
}

juce::String currentPresetName (juce::AudioPluginInstance& plugin)
{
    const auto document = kztest::readDocument (plugin);
    const auto* state = document != nullptr ? document->getChildByName ("Preset_State") : nullptr;
    const auto* preset = state != nullptr ? state->getChildByName ("Preset") : nullptr;
    return preset != nullptr ? preset->getStringAttribute ("name") : juce::String ("(none)");
}

/** The uids of the graph's effects, in the state's order. */
juce::StringArray effectUids (juce::AudioPluginInstance& plugin)
{
    juce::StringArray uids;
    const auto document = kztest::readDocument (plugin);
    if (auto* chain = document != nullptr ? document->getChildByName ("effect_chain") : nullptr)
        for (auto* effect : chain->getChildWithTagNameIterator ("effect"))
            uids.add (effect->getStringAttribute ("uid"));
    return uids;
}

/** Runs the message loop until nothing is pending: what the last step left to the plug-in's
    message thread (keeping the rests of the nodes it brought back, one message after another)
    is done. */
bool runMessageLoopUntilIdle()
{
    return kztest::runMessageLoopUntilReady ([] { return ! juce::dispatchNextMessageOnSystemQueue (true); });
}

/** Plays blocks of a -12 dBFS 196 Hz tone (from its start when asked) or silence through the
    plug-in on this thread, as the host's audio thread does between the test's steps, and
    records the left output. */
struct Player
{
    Player (juce::AudioPluginInstance& p, HostSetUp s) : plugin (p), setUp (s), buffer (2, s.block) {}

    void play (double seconds, bool tone)
    {
        const auto end = position + (long long) (seconds * setUp.rate);
        while (position < end)
        {
            for (int i = 0; i < setUp.block; ++i)
            {
                const auto x = tone ? 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 196.0 * (double) (position + i) / setUp.rate) : 0.0f;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            plugin.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + setUp.block);
            position += setUp.block;
        }
    }

    /** A phrase of the tone from its start, recorded on its own. */
    std::vector<float> phrase (double seconds)
    {
        position = 0;
        const auto from = out.size();
        play (seconds, true);
        return { out.begin() + (std::ptrdiff_t) from, out.end() };
    }

    juce::AudioPluginInstance& plugin;
    const HostSetUp setUp;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long long position = 0;
    std::vector<float> out;
};

/** The host's prepare for a set-up, no block playing meanwhile. */
void hostPrepares (juce::AudioPluginInstance& plugin, HostSetUp setUp)
{
    plugin.releaseResources();
    plugin.prepareToPlay (setUp.rate, setUp.block);
}

/** The difference of a recording from another against the other's level, in dB. */
float relativeErrorDb (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double error = 0.0, level = 0.0;
    for (auto i = from; i < juce::jmin (a.size(), b.size()); ++i)
    {
        error += juce::square ((double) a[i] - (double) b[i]);
        level += juce::square ((double) b[i]);
    }
    return error == 0.0 ? -std::numeric_limits<float>::infinity() : (float) (10.0 * std::log10 (error / level));
}

/** What a user presses in the view: the toolbar's buttons, and a preset step with the arrow key
    once the preset selector shows that it holds the keys. */
struct Presses
{
    const kztest::ShownView& shown;
    kztest::XInput& input;

    bool click (juce::Point<int> at) const
    {
        input.click (shown.onScreen (at));
        return shown.settle();
    }

    bool undo() const { return click ({ 79, 16 }); }
    bool redo() const { return click ({ 125, 16 }); }
    bool a() const { return click ({ 171, 16 }); }
    bool b() const { return click ({ 217, 16 }); }

    /** Steps on with the arrow key until the preset is current; false when it never comes. */
    bool stepTo (juce::AudioPluginInstance& plugin, const juce::String& name) const
    {
        for (int step = 0; step < 4 && currentPresetName (plugin) != name; ++step)
        {
            if (! shown.ringShows())
            {
                // A click on the face gives the window the keys, Tab hands them to the selector.
                if (! click ({ 253 + 185, 61 + 195 }))
                    return false;
                input.pressKey (XK_Tab);
            }
            if (! kztest::runMessageLoopUntilReady ([&] { return shown.ringShows(); }))
                return false;
            input.pressKey (XK_Right);
            if (! shown.settle())
                return false;
        }
        return currentPresetName (plugin) == name;
    }
};
} // namespace

// Each road brings nodes back into the pedal, or plays a preset's nodes, after the host's set-up
// changed: A/B, preset steps and their Undo and Redo, with a prepare for another rate or block
// size before or between them. Then a switch puts every node back at rest: a bypass off and on,
// or the oversampling from Off to 2x, the input silent meanwhile. A phrase of a tone then plays
// from its start; from the end of the 10 ms crossfade on, for 280 ms (a tuning error for
// another rate lasts as long as the phrase), the pedal plays it sample for sample as a new
// instance in the same state, prepared for that set-up at that factor.
TEST (Vst3HostNodeBack, AfterANodeComesBackASwitchLeavesThePedalAsANewInstance)
{
    kztest::RestartFromAnotherThreadFilter filter; // latencies reach the host
    kztest::TemporaryHome home;
    ASSERT_TRUE (writeUserPresets());
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable()) << "needs an X server with the XTEST extension";

    constexpr HostSetUp start { 48000.0, 512 };
    struct Road
    {
        const char* name;
        std::function<bool (juce::AudioPluginInstance&, const Presses&)> take;
        HostSetUp after;
        const juce::String uidBack; // a node of this type plays afterwards
    };
    const Road roads[] = {
        { "B pressed, the host prepares at 96 kHz, Undo", [] (juce::AudioPluginInstance& plugin, const Presses& press)
          {
              // B first holds a copy of A: "Fuzz Wall" goes there, and A is pressed again.
              if (! (press.b() && press.stepTo (plugin, "Fuzz Wall") && press.a() && currentPresetName (plugin) == "Default"))
                  return false;
              if (! (press.b() && currentPresetName (plugin) == "Fuzz Wall"))
                  return false;
              hostPrepares (plugin, { 96000.0, 512 });
              return press.undo() && currentPresetName (plugin) == "Default";
          },
          { 96000.0, 512 }, driveUid },
        { "the drive stepped out for the clipper, the host prepares at 96 kHz, Undo", [] (juce::AudioPluginInstance& plugin, const Presses& press)
          {
              if (! press.stepTo (plugin, "Clipper"))
                  return false;
              hostPrepares (plugin, { 96000.0, 512 });
              return press.undo() && currentPresetName (plugin) == "Default";
          },
          { 96000.0, 512 }, driveUid },
        { "then the host prepares at 44.1 kHz, Redo", [] (juce::AudioPluginInstance& plugin, const Presses& press)
          {
              if (! press.stepTo (plugin, "Clipper"))
                  return false;
              hostPrepares (plugin, { 96000.0, 512 });
              if (! (press.undo() && currentPresetName (plugin) == "Default"))
                  return false;
              hostPrepares (plugin, { 44100.0, 512 });
              return press.redo() && currentPresetName (plugin) == "Clipper";
          },
          { 44100.0, 512 }, clipperUid },
        { "a preset step, then the host prepares at 96 kHz", [] (juce::AudioPluginInstance& plugin, const Presses& press)
          {
              if (! press.stepTo (plugin, "Fuzz Wall"))
                  return false;
              hostPrepares (plugin, { 96000.0, 512 });
              return true;
          },
          { 96000.0, 512 }, driveUid },
        { "a step to the clipper, the host's blocks go from 512 to 64 samples, Undo", [] (juce::AudioPluginInstance& plugin, const Presses& press)
          {
              if (! press.stepTo (plugin, "Clipper"))
                  return false;
              hostPrepares (plugin, { 48000.0, 64 });
              return press.undo() && currentPresetName (plugin) == "Default";
          },
          { 48000.0, 64 }, driveUid },
    };

    enum class Switch { bypass, factor };
    for (const auto& road : roads)
        for (auto kind : { Switch::bypass, Switch::factor })
        {
            const auto what = juce::String (road.name) + (kind == Switch::bypass ? ", a bypass off and on" : ", Off to 2x");
            SCOPED_TRACE (what);

            auto plugin = kztest::loadPlugin (start.rate, start.block);
            ASSERT_NE (plugin, nullptr);
            auto* factor = kztest::findParameter (*plugin, "Oversampling Factor");
            ASSERT_NE (factor, nullptr);
            factor->setValue (0.0f);
            plugin->prepareToPlay (start.rate, start.block);

            std::vector<float> played;
            std::unique_ptr<juce::XmlElement> document;
            {
                kztest::HostWindow host (*plugin);
                ASSERT_NE (host.editor, nullptr);
                ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return kztest::ledBrightness (host.window) > 400; }))
                    << "the face is on the screen with its LED lit";
                const kztest::ShownView shown (host, input);
                ASSERT_EQ (currentPresetName (*plugin), "Default");
                Player { *plugin, start }.play (0.2, true);

                ASSERT_TRUE (road.take (*plugin, { shown, input })) << "the road was not taken; the preset is " << currentPresetName (*plugin);
                ASSERT_TRUE (effectUids (*plugin).contains (road.uidBack));
                ASSERT_TRUE (runMessageLoopUntilIdle());

                Player player (*plugin, road.after);
                player.play (0.2, true);
                document = kztest::readDocument (*plugin);
                if (kind == Switch::bypass)
                {
                    plugin->getBypassParameter()->setValue (1.0f);
                    player.play (0.2, false);
                    plugin->getBypassParameter()->setValue (0.0f);
                }
                else
                {
                    player.play (0.2, false);
                    factor->setValue (0.25f);
                    player.play (0.2, false);
                }
                played = player.phrase (0.3);
                plugin->getBypassParameter()->setValue (0.0f);
            }
            plugin->releaseResources();
            ASSERT_NE (document, nullptr);

            // The same state, the factor the switch went to, prepared for the set-up.
            if (kind == Switch::factor)
                for (auto* p : document->getChildByName ("Parameters")->getChildWithTagNameIterator ("PARAM"))
                    if (p->getStringAttribute ("id") == "os_factor")
                        p->setAttribute ("value", 1);
            auto fresh = kztest::loadPlugin (road.after.rate, road.after.block);
            ASSERT_NE (fresh, nullptr);
            const auto state = kztest::hostStateOf (*document);
            fresh->setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (effectUids (*fresh).contains (road.uidBack));
            hostPrepares (*fresh, road.after);
            const auto asNew = Player { *fresh, road.after }.phrase (0.3);
            fresh->releaseResources();

            const auto from = (size_t) (0.02 * road.after.rate);
            ASSERT_EQ (played.size(), asNew.size());
            size_t firstDifference = asNew.size();
            for (auto i = from; i < asNew.size() && firstDifference == asNew.size(); ++i)
                if (played[i] != asNew[i])
                    firstDifference = i;
            const auto errorDb = relativeErrorDb (played, asNew, from);
            const auto lastPart = relativeErrorDb (played, asNew, asNew.size() - (size_t) (0.1 * road.after.rate));
            std::cout << what << ": " << errorDb << " dB from a new instance (" << lastPart << " dB in the last 100 ms)" << std::endl;
            EXPECT_GT (*std::max_element (asNew.begin() + (std::ptrdiff_t) from, asNew.end()), 0.05f) << "the pedal plays";
            EXPECT_EQ (firstDifference, asNew.size())
                << "at " << (double) firstDifference / road.after.rate << " s into the phrase the pedal plays "
                << played[juce::jmin (firstDifference, asNew.size() - 1)] << ", a new instance "
                << asNew[juce::jmin (firstDifference, asNew.size() - 1)] << " (" << errorDb << " dB)";
        }
}
} // namespace kz_node_back_host_test
