#include "host/HostState.h"
#include "host/LoadedPlugin.h"
#include "host/PedalLed.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "support/XInput.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_bypass_host_test
{

// What a guitarist hears when the pedal is bypassed and switched on again through the built VST3:
// by the host's bypass between blocks (its bypass parameter, or its own bypassed process call) and
// by a click on the footswitch in the editor while the host's audio thread runs, at every
// oversampling factor. A switch goes from one sound to the other without a click; bypassed, the
// output is the input at the latency the plug-in reports; nothing the pedal held before a bypass
// comes back when it is switched on; silence stays silent.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double toneHz = 220.0;
constexpr float toneLevel = 0.25118864f;      // -12 dBFS
constexpr float silenceLimit = 3.1622777e-5f; // -90 dBFS
constexpr int numFactors = 5;                 // "Off", "2x", "4x", "8x", "16x"
constexpr float allowedStepRatio = 1.5f;

size_t samples (double seconds) { return (size_t) (seconds * rate); }
const size_t afterSwitch = samples (0.3); // where the issue looks for a click

float dbfs (float level) { return 20.0f * std::log10 (juce::jmax (level, 1.0e-12f)); }

const char* factorName (int index)
{
    static const char* names[] = { "Off", "2x", "4x", "8x", "16x" };
    return names[index];
}

/** How the host bypasses the plug-in: its bypass parameter moved between blocks, or its own
    bypassed process call (which the framework's VST3 hosting turns into the same parameter). */
enum class Road { parameter, bypassedCall };

const char* roadName (Road road) { return road == Road::parameter ? "bypass parameter" : "bypassed process call"; }

/** What went in and what came out, left channel, sample by sample. */
struct Recording
{
    std::vector<float> in, out;

    float largestStep (size_t start, size_t end) const
    {
        float largest = 0.0f;
        for (auto i = juce::jmax (start, (size_t) 1); i < juce::jmin (end, out.size()); ++i)
            largest = juce::jmax (largest, std::abs (out[i] - out[i - 1]));
        return largest;
    }

    float peak (size_t start, size_t end) const
    {
        float p = 0.0f;
        for (auto i = start; i < juce::jmin (end, out.size()); ++i)
            p = juce::jmax (p, std::abs (out[i]));
        return p;
    }

    /** The first sample from start to end where the output is not exactly the input from
        latency samples before; end when there is none. */
    size_t firstDifferenceFromInput (size_t start, size_t end, int latency) const
    {
        for (auto i = juce::jmax (start, (size_t) latency); i < juce::jmin (end, out.size()); ++i)
            if (out[i] != in[i - (size_t) latency])
                return i;
        return end;
    }
};

/** Plays blocks of a steady -12 dBFS 220 Hz tone (or silence) through the plug-in as the host's
    audio thread does, bypassed when the host says so, and records them. One thread plays. */
struct Player
{
    Player (juce::AudioPluginInstance& p, Road r) : plugin (p), road (r), buffer (2, blockSize)
    {
        recording.in.reserve (samples (30.0));
        recording.out.reserve (samples (30.0));
    }

    void play (double seconds)
    {
        for (auto end = position + (long long) samples (seconds); position < end;)
            playBlock();
    }

    void playBlock()
    {
        const auto toneNow = tone.load();
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = toneNow ? toneLevel * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) (position + i) / rate)
                                   : 0.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            recording.in.push_back (x);
        }

        if (road == Road::bypassedCall && hostBypass)
            plugin.processBlockBypassed (buffer, midi);
        else
            plugin.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
            recording.out.push_back (buffer.getSample (0, i));
        position += blockSize;
        recorded.store ((size_t) position);
    }

    /** The host switches its bypass between blocks: it reaches the plug-in with the next one. */
    void setBypass (bool shouldBypass)
    {
        hostBypass = shouldBypass;
        if (road == Road::parameter)
            plugin.getBypassParameter()->setValue (shouldBypass ? 1.0f : 0.0f);
    }

    size_t now() const { return (size_t) position; }

    juce::AudioPluginInstance& plugin;
    const Road road;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long long position = 0;
    bool hostBypass = false;
    std::atomic<bool> tone { true };
    std::atomic<size_t> recorded { 0 };
    Recording recording;
};

/** A loaded instance, prepared at the oversampling factor, its default preset in place. */
struct Instance
{
    Instance()
    {
        plugin = kztest::loadPlugin (rate, blockSize);
        if (plugin == nullptr)
            return;
        factor = kztest::findParameter (*plugin, "Oversampling Factor");
        bypass = plugin->getBypassParameter();
        plugin->prepareToPlay (rate, blockSize);
        // The default preset is in place once the state names it and holds its graph.
        kztest::runMessageLoopUntilReady ([&]
        {
            const auto document = kztest::readDocument (*plugin);
            const auto* chain = document != nullptr ? document->getChildByName ("effect_chain") : nullptr;
            return chain != nullptr && document->getChildByName ("Preset_State") != nullptr && chain->getNumChildElements() >= 3;
        }, 20000);
    }

    /** The host sets the factor (the plug-in takes it with its next block) and prepares again, so
        every case starts from a fresh prepare at that factor with the latency reported. */
    void prepareAt (int factorIndex)
    {
        bypass->setValue (0.0f);
        factor->setValue ((float) factorIndex / (float) (numFactors - 1));
        Player settle (*plugin, Road::parameter);
        settle.play (0.05);
        // The host reads the plug-in's latency as it activates it, before the plug-in prepares
        // (and reports the latency it prepared for): the second activation reads the first's.
        for (int i = 0; i < 2; ++i)
        {
            plugin->releaseResources();
            plugin->prepareToPlay (rate, blockSize);
        }
    }

    bool isValid() const { return plugin != nullptr && factor != nullptr && bypass != nullptr; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorParameter* factor = nullptr;
    juce::AudioProcessorParameter* bypass = nullptr;
};

/** The largest step of the output within a switch's window, against the largest step of the
    steady sounds on either side of it. */
struct SwitchSteps
{
    float atSwitch, steady;
    float ratio() const { return atSwitch / steady; }
};

/** From and to: the span that holds the switch and what follows it; steady sounds before it and
    before its end, each over the last 0.2 s. */
SwitchSteps measureSwitch (const Recording& r, size_t from, size_t to)
{
    const auto steady = juce::jmax (r.largestStep (from - samples (0.2), from), r.largestStep (to - samples (0.2), to));
    return { r.largestStep (from, to), steady };
}
} // namespace

//==============================================================================
// The host bypasses the pedal between blocks while a steady tone plays and switches it on again,
// by its bypass parameter and by its own bypassed process call, at every factor: no step right
// after either switch is larger than 1.5 times the largest step of the steady sounds, and
// bypassed the output is exactly the input at the latency the plug-in reports.
TEST (Vst3HostBypass, EverySwitchCrossfadesAndBypassedIsTheInputAtTheLatency)
{
    kztest::RestartFromAnotherThreadFilter filter; // the oversampling latency reaches the host
    Instance instance;
    ASSERT_TRUE (instance.isValid());
    auto& plugin = *instance.plugin;

    for (auto road : { Road::parameter, Road::bypassedCall })
        for (int factor = 0; factor < numFactors; ++factor)
        {
            const auto what = juce::String (factorName (factor)) + ", " + roadName (road);
            instance.prepareAt (factor);
            const auto latency = plugin.getLatencySamples();
            Player player (plugin, road);
            player.play (0.6);

            const auto off = player.now();
            player.setBypass (true);
            player.play (0.6);
            const auto on = player.now();
            player.setBypass (false);
            player.play (0.6);

            const auto& r = player.recording;
            const auto toBypass = measureSwitch (r, off, on);
            const auto toPedal = measureSwitch (r, on, player.now());
            std::cout << what << ", latency " << latency << ": to bypass " << toBypass.atSwitch << " against " << toBypass.steady
                      << " (" << toBypass.ratio() << "x), back " << toPedal.atSwitch << " against " << toPedal.steady
                      << " (" << toPedal.ratio() << "x)" << std::endl;

            EXPECT_GT (r.peak (off - samples (0.2), off), 0.05f) << what << ": the pedal plays";
            EXPECT_LE (r.largestStep (off, off + afterSwitch), allowedStepRatio * toBypass.steady) << what << ": switched to bypass";
            EXPECT_LE (r.largestStep (on, on + afterSwitch), allowedStepRatio * toPedal.steady) << what << ": switched on";

            // Bypassed, once the crossfade is over: the input, exactly, at the reported latency.
            const auto bypassedFrom = off + samples (0.05);
            const auto difference = r.firstDifferenceFromInput (bypassedFrom, on, latency);
            EXPECT_EQ (difference, on) << what << ": bypassed, the output at " << (double) (difference - off) / rate
                                       << " s after the switch is " << r.out[juce::jmin (difference, r.out.size() - 1)]
                                       << ", not the input from " << latency << " samples before";
        }
}

// Bypass while a tone plays, let the input go silent, switch the pedal on again: nothing of the
// tone the bypass cut off comes back, every sample stays below -90 dBFS. And silence in stays
// exactly silent across every switch. At every factor, by both of the host's roads.
TEST (Vst3HostBypass, NothingOfTheCutToneComesBackAndSilenceStaysSilent)
{
    kztest::RestartFromAnotherThreadFilter filter;
    Instance instance;
    ASSERT_TRUE (instance.isValid());
    auto& plugin = *instance.plugin;

    for (auto road : { Road::parameter, Road::bypassedCall })
        for (int factor = 0; factor < numFactors; ++factor)
        {
            const auto what = juce::String (factorName (factor)) + ", " + roadName (road);
            instance.prepareAt (factor);
            Player player (plugin, road);
            player.play (0.5);
            player.setBypass (true);
            player.play (0.3);
            player.tone.store (false);
            const auto silentFrom = player.now();
            player.play (0.5);
            const auto on = player.now();
            player.setBypass (false);
            player.play (0.5);

            const auto& r = player.recording;
            const auto bypassedSilence = r.peak (silentFrom + (size_t) plugin.getLatencySamples(), on);
            const auto burst = r.peak (on, player.now());
            std::cout << what << ": switched on after the tone was cut, peak " << dbfs (burst) << " dBFS" << std::endl;
            EXPECT_EQ (bypassedSilence, 0.0f) << what << ": bypassed, silence in";
            EXPECT_LT (burst, silenceLimit) << what << ": switched on, peak " << dbfs (burst) << " dBFS";

            // Silence in from the start, the pedal switched off and on a few times.
            instance.prepareAt (factor);
            Player quiet (plugin, road);
            quiet.tone.store (false);
            for (int round = 0; round < 3; ++round)
                for (auto bypassed : { true, false })
                {
                    quiet.setBypass (bypassed);
                    quiet.play (0.15);
                }
            const auto peak = quiet.recording.peak (0, quiet.now());
            EXPECT_EQ (peak, 0.0f) << what << ": silence in, switched six times, peak " << dbfs (peak) << " dBFS";
        }
}

//==============================================================================
namespace
{
/** The value of a parameter of the fuzz drive in the plug-in's state; -1 when not found. */
float driveValueInState (juce::AudioPluginInstance& plugin, const char* id)
{
    const auto document = kztest::readDocument (plugin);
    const auto* chain = document != nullptr ? document->getChildByName ("effect_chain") : nullptr;
    if (chain == nullptr)
        return -1.0f;
    for (auto* effect : chain->getChildWithTagNameIterator ("effect"))
        if (effect->getStringAttribute ("uid") == "B3611F91-7CE6-484D-A065-B1A6A030CDF4")
            if (auto* parameters = effect->getChildByName ("Parameters"))
                for (auto* param : parameters->getChildWithTagNameIterator ("PARAM"))
                    if (param->getStringAttribute ("id") == id)
                        return (float) param->getDoubleAttribute ("value");
    return -1.0f;
}

/** The host moves "Sustain" (the fuzz drive's, forwarded) and plays blocks until the plug-in,
    which applies it on its own message thread, holds it; bypassed or silent blocks. */
bool moveSustain (Instance& instance, Player& player, float value)
{
    auto* sustain = kztest::findParameter (*instance.plugin, "Sustain");
    if (sustain == nullptr)
        return false;
    sustain->setValueNotifyingHost (value);
    return kztest::runMessageLoopUntilReady ([&]
    {
        player.play (0.01);
        return std::abs (driveValueInState (*instance.plugin, "sustain") - value) < 1.0e-6f;
    });
}
} // namespace

// After a bypass the pedal starts again from rest: switched on while a phrase starts, it plays
// the phrase sample for sample as a new instance prepared at that factor, with the same knobs,
// plays it from its start (once the 10 ms crossfade from the input is over). The host turned a
// knob while the pedal was bypassed; at every factor, the instance either prepared at that
// factor or switched to it by the host while it played (its rest states for every factor are
// kept where it was prepared).
TEST (Vst3HostBypass, SwitchedOnAgainThePedalPlaysAsANewInstance)
{
    kztest::RestartFromAnotherThreadFilter filter;
    Instance played, fresh;
    ASSERT_TRUE (played.isValid() && fresh.isValid());
    int round = 0;

    for (bool switchedTo : { false, true })
        for (int factor = 0; factor < numFactors; ++factor)
        {
            const auto what = juce::String (factorName (factor)) + (switchedTo ? ", switched to by the host" : ", prepared");
            const auto sustain = 0.2f + 0.07f * (float) ++round;

            played.prepareAt (switchedTo ? (factor == 0 ? 1 : 0) : factor);
            Player a (*played.plugin, Road::parameter);
            a.play (0.2);
            if (switchedTo)
            {
                played.factor->setValue ((float) factor / (float) (numFactors - 1));
                a.play (0.3);
            }
            a.setBypass (true);
            a.play (0.2);
            a.tone.store (false);
            ASSERT_TRUE (moveSustain (played, a, sustain)) << what;
            a.play (0.3); // the oversampler's history of the tone runs out
            const auto on = a.now();
            a.setBypass (false);
            a.position = 0; // the phrase from its start
            a.tone.store (true);
            a.play (0.3);

            Player b (*fresh.plugin, Road::parameter);
            ASSERT_TRUE (moveSustain (fresh, b, sustain)) << what;
            fresh.prepareAt (factor);
            Player asNew (*fresh.plugin, Road::parameter);
            asNew.play (0.3);

            const auto from = samples (0.02);
            size_t firstDifference = asNew.recording.out.size();
            for (auto i = from; i < asNew.recording.out.size(); ++i)
                if (a.recording.out[on + i] != asNew.recording.out[i])
                {
                    firstDifference = i;
                    break;
                }
            EXPECT_GT (asNew.recording.peak (from, asNew.now()), 0.05f) << what << ": the pedal plays";
            EXPECT_EQ (firstDifference, asNew.recording.out.size())
                << what << ": at " << (double) firstDifference / rate << " s after the switch the pedal plays "
                << a.recording.out[on + juce::jmin (firstDifference, asNew.recording.out.size() - 1)] << ", a new instance "
                << asNew.recording.out[juce::jmin (firstDifference, asNew.recording.out.size() - 1)];
        }
}

//==============================================================================
namespace
{
/** The player on the host's audio thread, a block every millisecond or so, while the test
    thread is the host's message thread that shows the editor. */
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& p) : player (p, Road::parameter)
    {
        thread = std::thread ([this]
        {
            while (! stop.load())
            {
                player.playBlock();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    ~AudioThread() { finish(); }

    size_t now() const { return player.recorded.load(); }

    /** Waits until this many more seconds have been played. */
    bool playFor (double seconds)
    {
        const kztest::Awaited played ([&, target = now() + samples (seconds)] { return now() >= target; });
        return played.runMessageLoopUntilTrue (30000);
    }

    void finish()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
    }

    Player player;
    std::atomic<bool> stop { false };
    std::thread thread;
};

} // namespace

// The same through the editor: a click on the footswitch with the X server's pointer while the
// host's audio thread plays the tone, at every factor. Each click's span (from the click until
// 0.6 s after the host learnt of it) holds no step larger than 1.5 times the largest step of the
// steady sounds around it; bypassed, the output is the input at the latency; after a bypass, a
// silent input and a click that switches the pedal on, every sample stays below -90 dBFS.
TEST (Vst3HostBypass, AClickOnTheFootswitchCrossfadesAndBringsNothingBack)
{
    kztest::RestartFromAnotherThreadFilter filter;
    Instance instance;
    ASSERT_TRUE (instance.isValid());
    auto& plugin = *instance.plugin;
    auto& bypass = *instance.bypass;
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable());

    kztest::HostWindow host (plugin);
    ASSERT_NE (host.editor, nullptr);
    ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return kztest::ledBrightness (host.window) > 400; }))
        << "the face is on the screen with its LED lit";
    const auto footswitch = host.window.getContentComponent()->getScreenPosition() + juce::Point<int> (253 + 63, 61 + 263);

    struct Spans
    {
        int factor, latency;
        size_t off, on, end;      // the clicks that bypass and switch on, and the span's end
        size_t silentFrom, cutOn, cutEnd; // the tone cut while bypassed, the click on, the end
    };
    std::vector<Spans> spans;

    const auto clickFootswitch = [&] (bool bypassed)
    {
        const kztest::Awaited switched ([&] { return (bypass.getValue() > 0.5f) == bypassed; });
        input.click (footswitch);
        return switched.runMessageLoopUntilTrue();
    };

    {
        AudioThread audio (plugin);
        for (int factor = 0; factor < numFactors; ++factor)
        {
            Spans s {};
            s.factor = factor;
            instance.factor->setValue ((float) factor / (float) (numFactors - 1));
            audio.player.tone.store (true);
            ASSERT_TRUE (audio.playFor (0.8));
            s.latency = plugin.getLatencySamples();

            s.off = audio.now();
            ASSERT_TRUE (clickFootswitch (true)) << factorName (factor);
            ASSERT_TRUE (audio.playFor (0.6));
            s.on = audio.now();
            ASSERT_TRUE (clickFootswitch (false)) << factorName (factor);
            ASSERT_TRUE (audio.playFor (0.6));
            s.end = audio.now();

            ASSERT_TRUE (clickFootswitch (true)) << factorName (factor);
            ASSERT_TRUE (audio.playFor (0.3));
            s.silentFrom = audio.now();
            audio.player.tone.store (false);
            ASSERT_TRUE (audio.playFor (0.3));
            s.cutOn = audio.now();
            ASSERT_TRUE (clickFootswitch (false)) << factorName (factor);
            ASSERT_TRUE (audio.playFor (0.5));
            s.cutEnd = audio.now();
            spans.push_back (s);
        }
        audio.finish();

        const auto& r = audio.player.recording;
        for (const auto& s : spans)
        {
            const auto what = juce::String ("a click on the footswitch at ") + factorName (s.factor);
            const auto toBypass = measureSwitch (r, s.off, s.on);
            const auto toPedal = measureSwitch (r, s.on, s.end);
            std::cout << what << ", latency " << s.latency << ": to bypass " << toBypass.ratio() << "x, back "
                      << toPedal.ratio() << "x the steady sounds' largest step" << std::endl;
            EXPECT_LE (toBypass.ratio(), allowedStepRatio) << what << ": switched to bypass";
            EXPECT_LE (toPedal.ratio(), allowedStepRatio) << what << ": switched on";

            const auto difference = r.firstDifferenceFromInput (s.on - samples (0.2), s.on, s.latency);
            EXPECT_EQ (difference, s.on) << what << ": bypassed, the output is not the input " << s.latency << " samples before";

            // The tone's last samples leave the delay first; then silence, and nothing comes back.
            const auto burst = r.peak (s.silentFrom + samples (0.05), s.cutEnd);
            EXPECT_LT (burst, silenceLimit) << what << ": switched on after the tone was cut, peak " << dbfs (burst) << " dBFS";
        }
    }

    host.close();
    kztest::runMessageLoopFor (50);
}
} // namespace kz_bypass_host_test
