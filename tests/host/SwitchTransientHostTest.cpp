#include "host/HostState.h"
#include "host/LoadedPlugin.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_switch_transient_host_test
{

// What a guitarist hears through the PA when the oversampling, the preset or the host's
// playback set-up changes: with nothing played, nothing; with a steady note, the old sound
// giving way to the new one without a click. Driven through the built VST3 as a DAW drives it.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int period = 96;                        // the test tone's period in samples: 500 Hz
constexpr float silenceLimit = 3.1622777e-5f;     // -90 dBFS
constexpr int numFactors = 5;                     // "Off", "2x", "4x", "8x", "16x"

// Every ordered pair of different factors once, one after another.
const int factorWalk[] = { 0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4, 0 };

float dbfs (float level) { return 20.0f * std::log10 (juce::jmax (level, 1.0e-12f)); }

const char* factorName (int index)
{
    static const char* names[] = { "Off", "2x", "4x", "8x", "16x" };
    return names[index];
}

//==============================================================================
void setNodeParameter (juce::XmlElement& chain, const juce::String& uid, const juce::String& id, double value)
{
    for (auto* fx : chain.getChildWithTagNameIterator ("effect"))
        if (fx->getStringAttribute ("uid") == uid)
            if (auto* params = fx->getChildByName ("Parameters"))
                for (auto* p : params->getChildWithTagNameIterator ("PARAM"))
                    if (p->getStringAttribute ("id") == id)
                        p->setAttribute ("value", value);
}

/** The document with the oversampling factor the host restores along with it. */
std::unique_ptr<juce::XmlElement> withFactor (const juce::XmlElement& document, int factor)
{
    auto copy = std::make_unique<juce::XmlElement> (document);
    if (auto* params = copy->getChildByName ("Parameters"))
        for (auto* p : params->getChildWithTagNameIterator ("PARAM"))
            if (p->getStringAttribute ("id") == "os_factor")
                p->setAttribute ("value", factor);
    return copy;
}

/** The instance's state with its preset (and graph) replaced by a wall of fuzz: the drive's
    four stages at full sustain behind a clean boost, as a user preset of a guitarist. */
juce::MemoryBlock fuzzWallState (const juce::XmlElement& defaultDocument, int factor = 0)
{
    auto document = std::make_unique<juce::XmlElement> (defaultDocument);
    auto* presetState = document->getChildByName ("Preset_State");
    auto* preset = presetState != nullptr ? presetState->getChildByName ("Preset") : nullptr;
    auto* presetChain = preset != nullptr ? preset->getChildByName ("effect_chain") : nullptr;
    if (presetChain == nullptr)
        return {};

    const juce::String drive ("B3611F91-7CE6-484D-A065-B1A6A030CDF4"), boost ("2014CA72-561A-4B6C-8063-1AE49A46906F");
    setNodeParameter (*presetChain, drive, "sustain", 1.0);
    setNodeParameter (*presetChain, drive, "n_stages", 3.0);
    setNodeParameter (*presetChain, drive, "level", 0.9);
    setNodeParameter (*presetChain, boost, "gain", 12.0);
    preset->setAttribute ("uid", "{0F0F0F0F-1234-4321-ABCD-FA22FA22FA22}");
    preset->setAttribute ("name", "Fuzz Wall");
    preset->setAttribute ("vendor", "User");
    presetState->setAttribute ("preset_dirty", 0);

    // The graph the host restores after the preset is the preset's.
    document->removeChildElement (document->getChildByName ("effect_chain"), true);
    document->addChildElement (new juce::XmlElement (*presetChain));
    return kztest::hostStateOf (*withFactor (*document, factor));
}

//==============================================================================
/** What the plug-in played, left channel. */
struct Recording
{
    std::vector<float> samples;

    float peakFrom (size_t start, size_t end) const
    {
        float peak = 0.0f;
        for (auto i = start; i < juce::jmin (end, samples.size()); ++i)
            peak = juce::jmax (peak, std::abs (samples[i]));
        return peak;
    }

    /** The largest change from one period of the tone to the next, from start to end: a steady
        note repeats itself, a fade changes it a little every period, a click or a thump at once. */
    float largestPeriodChange (size_t start, size_t end, const std::vector<std::pair<size_t, size_t>>& skipped = {}) const
    {
        float largest = 0.0f;
        for (auto i = juce::jmax (start, (size_t) period); i < juce::jmin (end, samples.size()); ++i)
            if (std::none_of (skipped.begin(), skipped.end(), [i] (const auto& range) { return i >= range.first && i < range.second; }))
                largest = juce::jmax (largest, std::abs (samples[i] - samples[i - period]));
        return largest;
    }

    /** The lowest peak of any stretch of the given length from start to end: a dip in the
        level, however short, shows as a low one. */
    float lowestPeak (size_t start, size_t end, size_t length) const
    {
        end = juce::jmin (end, samples.size());
        auto lowest = std::numeric_limits<float>::max();
        for (auto from = start; from + length <= end; ++from)
            lowest = juce::jmin (lowest, peakFrom (from, from + length));
        return lowest;
    }

    /** The longest run of exactly silent samples from start to end. */
    size_t longestSilence (size_t start, size_t end) const
    {
        size_t longest = 0, run = 0;
        for (auto i = start; i < juce::jmin (end, samples.size()); ++i)
        {
            run = samples[i] == 0.0f ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }
        return longest;
    }

    /** Written for listening: build/listening/<name>.wav. */
    void write (const juce::String& name) const
    {
        const auto folder = kztest::inBuild (KZ_LISTENING_IN_BUILD);
        folder.createDirectory();
        const auto file = folder.getChildFile (name.removeCharacters (" ") + ".wav");
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        if (stream == nullptr)
            return;
        if (auto writer = std::unique_ptr<juce::AudioFormatWriter> (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0)))
        {
            stream.release();
            const float* channels[] = { samples.data() };
            writer->writeFromFloatArrays (channels, 1, (int) samples.size());
        }
    }
};

/** Plays blocks through the plug-in on the calling thread, as the host's audio thread does,
    with the tone or silence on both inputs, and records the output. */
struct Player
{
    Player (juce::AudioPluginInstance& p, bool withTone, double sampleRate = rate, int samplesPerBlock = blockSize)
        : plugin (p), tone (withTone), playRate (sampleRate), buffer (2, samplesPerBlock)
    {
        recording.samples.reserve ((size_t) (sampleRate * 60.0));
        input.samples.reserve ((size_t) (sampleRate * 60.0));
    }

    void play (double seconds)
    {
        const auto blocks = (int) std::ceil (seconds * playRate / buffer.getNumSamples());
        for (int b = 0; b < blocks; ++b)
            playBlock();
    }

    void playBlock()
    {
        const auto n = buffer.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, tone ? 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) ((position + i) % period) / period)
                                              : 0.0f);
        for (int i = 0; i < n; ++i)
            input.samples.push_back (buffer.getSample (0, i));
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            recording.samples.push_back (buffer.getSample (0, i));
        position += n;
    }

    juce::AudioPluginInstance& plugin;
    const bool tone;
    const double playRate;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long long position = 0;
    Recording recording, input;
};

/** The player on a thread of its own, a block every millisecond or so, while the test thread
    acts as the host's other threads do. */
struct AudioThread
{
    AudioThread (juce::AudioPluginInstance& p, bool withTone) : player (p, withTone)
    {
        starts.reserve (1 << 16); // more blocks than a test plays
        thread = std::thread ([this]
        {
            while (! stop.load())
            {
                if (starts.size() < starts.capacity())
                    starts.push_back (std::chrono::steady_clock::now());
                player.playBlock();
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    ~AudioThread() { finish(); }

    /** Waits until the thread has played this many more blocks. */
    bool playFor (int numBlocks)
    {
        // The thread plays on meanwhile: the blocks may be played before the loop runs.
        const kztest::Awaited played ([&, target = blocks.load() + numBlocks] { return blocks.load() >= target; });
        return played.runMessageLoopUntilTrue (30000);
    }

    /** Stops the thread; the recording is complete afterwards. */
    void finish()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
    }

    /** Once finished: the stretches of the recording that start with a block the machine held
        back so long that a host's state call made before it took the host as holding its blocks
        and swapped at once, without the fade (later than a cycle and the least margin the
        plug-in allows past it). A stretch is that block and the next: the new sound's first periods. */
    std::vector<std::pair<size_t, size_t>> afterHeldBackBlocks() const
    {
        const auto cycle = std::chrono::duration<double> (blockSize / rate);
        std::vector<std::pair<size_t, size_t>> stretches;
        for (size_t b = 1; b < starts.size(); ++b)
            if (starts[b] - starts[b - 1] > cycle + std::chrono::milliseconds (4))
                stretches.emplace_back (b * (size_t) blockSize, (b + 2) * (size_t) blockSize);
        return stretches;
    }

    Player player;
    std::vector<std::chrono::steady_clock::time_point> starts; // of each block, on the thread
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** A host-side choice parameter moved as automation moves it: the value reaches the plug-in
    with its next block. */
void automateChoice (juce::AudioProcessorParameter& parameter, int index, int numChoices)
{
    parameter.setValue ((float) index / (float) (numChoices - 1));
}

/** A loaded instance, its host-side oversampling parameters and the state it starts with. */
struct Instance
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorParameter* factor = nullptr;
    juce::AudioProcessorParameter* mode = nullptr;
    std::unique_ptr<juce::XmlElement> defaultDocument;
};

/** An instance loaded for 48 kHz and 256 samples, once its default preset is in place. */
Instance loadInstance()
{
    Instance instance;
    instance.plugin = kztest::loadPlugin (rate, blockSize);
    if (instance.plugin == nullptr)
        return instance;
    instance.factor = kztest::findParameter (*instance.plugin, "Oversampling Factor");
    instance.mode = kztest::findParameter (*instance.plugin, "Oversampling Mode");

    // The default preset is in place once the state names it.
    kztest::runMessageLoopUntilReady ([&]
    {
        auto document = kztest::readDocument (*instance.plugin);
        if (document == nullptr || document->getChildByName ("Preset_State") == nullptr)
            return false;
        auto* chain = document->getChildByName ("effect_chain");
        if (chain == nullptr || chain->getNumChildElements() < 3)
            return false;
        instance.defaultDocument = std::move (document);
        return true;
    }, 20000);
    return instance;
}
} // namespace

//==============================================================================
// Every factor to every other, in both modes, and each mode to the other at every factor,
// with the default preset and a wall of fuzz: silence in stays silent, from the first block
// after the host's prepare on.
TEST (Vst3HostSwitching, SilenceStaysSilentAcrossOversamplingChanges)
{
    kztest::RestartFromAnotherThreadFilter filter; // the oversampling latency reaches the host
    auto instance = loadInstance();
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_TRUE (instance.factor != nullptr && instance.mode != nullptr);
    ASSERT_NE (instance.defaultDocument, nullptr);
    auto& plugin = *instance.plugin;

    const auto fuzzWall = fuzzWallState (*instance.defaultDocument);
    ASSERT_GT (fuzzWall.getSize(), 0u);
    const auto defaultState = kztest::hostStateOf (*instance.defaultDocument);

    for (auto* presetName : { "Default", "Fuzz Wall" })
    {
        const auto& state = juce::String (presetName) == "Default" ? defaultState : fuzzWall;
        for (int mode = 0; mode < 2; ++mode)
        {
            const auto what = juce::String (presetName) + ", mode " + juce::String (mode);
            plugin.setStateInformation (state.getData(), (int) state.getSize());
            automateChoice (*instance.mode, mode, 2);
            automateChoice (*instance.factor, 0, numFactors);
            plugin.prepareToPlay (rate, blockSize);

            Player player (plugin, false);
            player.play (0.5);
            EXPECT_LT (player.recording.peakFrom (0, player.recording.samples.size()), silenceLimit)
                << what << ": after the host's prepare, peak " << dbfs (player.recording.peakFrom (0, player.recording.samples.size())) << " dBFS";

            for (size_t step = 1; step < std::size (factorWalk); ++step)
            {
                const auto start = player.recording.samples.size();
                automateChoice (*instance.factor, factorWalk[step], numFactors);
                player.play (0.4);
                const auto peak = player.recording.peakFrom (start, player.recording.samples.size());
                std::cout << what << ": " << factorName (factorWalk[step - 1]) << " -> " << factorName (factorWalk[step])
                          << " peak " << dbfs (peak) << " dBFS" << std::endl;
                EXPECT_LT (peak, silenceLimit) << what << ": " << factorName (factorWalk[step - 1]) << " -> "
                                               << factorName (factorWalk[step]) << " peaks at " << dbfs (peak) << " dBFS";
            }

            for (int factor = 0; factor < numFactors; ++factor)
            {
                automateChoice (*instance.factor, factor, numFactors);
                player.play (0.3);
                for (auto newMode : { 1 - mode, mode })
                {
                    const auto start = player.recording.samples.size();
                    automateChoice (*instance.mode, newMode, 2);
                    player.play (0.3);
                    const auto peak = player.recording.peakFrom (start, player.recording.samples.size());
                    EXPECT_LT (peak, silenceLimit) << what << ": mode change to " << newMode << " at " << factorName (factor)
                                                   << " peaks at " << dbfs (peak) << " dBFS";
                }
            }
            player.recording.write (juce::String ("silence-") + presetName + "-mode" + juce::String (mode));
            plugin.releaseResources();
        }
    }
}

// The same walk with a steady note on the input: the level goes from the old sound to the new
// one by a fade; a period of the output never differs from the one before by more than a fade
// moves it. A click (the old sound cut off, the new one started at once, or a thump on top)
// changes a period by about the note's own peak.
TEST (Vst3HostSwitching, ASteadyNoteGoesOverWithoutAClickAcrossOversamplingChanges)
{
    kztest::RestartFromAnotherThreadFilter filter; // the oversampling latency reaches the host
    auto instance = loadInstance();
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_TRUE (instance.factor != nullptr && instance.mode != nullptr);
    ASSERT_NE (instance.defaultDocument, nullptr);
    auto& plugin = *instance.plugin;

    const auto fuzzWall = fuzzWallState (*instance.defaultDocument);
    const auto defaultState = kztest::hostStateOf (*instance.defaultDocument);
    float worst = 0.0f;

    for (auto* presetName : { "Default", "Fuzz Wall" })
    {
        const auto& state = juce::String (presetName) == "Default" ? defaultState : fuzzWall;
        for (int mode = 0; mode < 2; ++mode)
        {
            const auto what = juce::String (presetName) + ", mode " + juce::String (mode);
            plugin.setStateInformation (state.getData(), (int) state.getSize());
            automateChoice (*instance.mode, mode, 2);
            automateChoice (*instance.factor, 0, numFactors);
            plugin.prepareToPlay (rate, blockSize);

            Player player (plugin, true);
            player.play (0.6);

            for (size_t step = 1; step < std::size (factorWalk); ++step)
            {
                const auto& samples = player.recording.samples;
                const auto start = samples.size();
                const auto steadyChange = player.recording.largestPeriodChange (start - (size_t) (0.1 * rate), start);
                const auto before = player.recording.peakFrom (start - (size_t) (0.1 * rate), start);
                automateChoice (*instance.factor, factorWalk[step], numFactors);
                player.play (0.6);
                const auto after = player.recording.peakFrom (samples.size() - (size_t) (0.1 * rate), samples.size());
                const auto level = juce::jmax (before, after);
                const auto change = player.recording.largestPeriodChange (start, samples.size()) / level;
                const auto overshoot = player.recording.peakFrom (start, samples.size()) / level;
                const auto transition = juce::String (factorName (factorWalk[step - 1])) + " -> " + factorName (factorWalk[step]);
                std::cout << what << ": " << transition << " period change " << change << " of the level, peak "
                          << overshoot << " of it" << std::endl;
                worst = juce::jmax (worst, change);

                ASSERT_GT (before, 0.05f) << what << ": the note plays before " << transition;
                EXPECT_LT (steadyChange / level, 0.05f) << what << ": the note is steady before " << transition;
                EXPECT_LT (change, 0.5f) << what << ": " << transition << " clicks";
                EXPECT_LT (overshoot, 1.2f) << what << ": " << transition << " thumps";
            }
            player.recording.write (juce::String ("note-") + presetName + "-mode" + juce::String (mode));
            plugin.releaseResources();
        }
    }
    std::cout << "Largest period change across a switch: " << worst << " of the level" << std::endl;
}

// Presets change while the host's audio thread plays, as when the host restores a state that
// holds another preset (the preset and its graph are rebuilt on the plug-in's message thread):
// silence stays silent, a steady note fades from one sound to the other.
TEST (Vst3HostSwitching, PresetChangesFadeWhileAudioRuns)
{
    kztest::RestartFromAnotherThreadFilter filter; // the oversampling latency reaches the host
    auto instance = loadInstance();
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_NE (instance.defaultDocument, nullptr);
    auto& plugin = *instance.plugin;

    for (auto factor : { 0, 4 })
    {
        const auto defaultState = kztest::hostStateOf (*withFactor (*instance.defaultDocument, factor));
        const auto fuzzWall = fuzzWallState (*instance.defaultDocument, factor);
        plugin.setStateInformation (defaultState.getData(), (int) defaultState.getSize());

        for (auto tone : { false, true })
        {
            const auto what = juce::String (factorName (factor)) + (tone ? ", a note" : ", silence");
            plugin.prepareToPlay (rate, blockSize);
            AudioThread audio (plugin, tone);
            ASSERT_TRUE (audio.playFor (100)) << what;

            for (int round = 0; round < 3; ++round)
                for (auto* next : { &fuzzWall, &defaultState })
                {
                    plugin.setStateInformation (next->getData(), (int) next->getSize());
                    ASSERT_TRUE (audio.playFor (100)) << what;
                }
            audio.finish();
            const auto& recording = audio.player.recording;
            const auto end = recording.samples.size();

            if (! tone)
            {
                const auto peak = recording.peakFrom (0, end);
                std::cout << what << ": preset changes peak at " << dbfs (peak) << " dBFS" << std::endl;
                EXPECT_LT (peak, silenceLimit) << what << ": preset changes peak at " << dbfs (peak) << " dBFS";
            }
            else
            {
                // Both sounds: the quieter one's level is the measure. A change the machine
                // held the audio thread back across goes ahead without the fade, as across a
                // host that holds its blocks: the sound right after such a block is not judged.
                const auto level = recording.peakFrom ((size_t) (0.2 * rate), end);
                const auto heldBack = audio.afterHeldBackBlocks();
                const auto change = recording.largestPeriodChange ((size_t) (0.2 * rate), end, heldBack) / level;
                std::cout << what << ": preset changes, period change " << change << " of the level ("
                          << recording.largestPeriodChange ((size_t) (0.2 * rate), end) / level << " with the sound after the "
                          << heldBack.size() << " blocks the machine held back)" << std::endl;
                EXPECT_LT (change, 0.5f) << what << ": a preset change clicks";
            }
            recording.write ("presets-" + juce::String (factorName (factor)) + (tone ? "-note" : "-silence"));
            plugin.releaseResources();
        }
    }
}

// The host prepares again (playback starts, the rate or the block size changes) at every
// factor: the first blocks after it are as silent as silence in.
TEST (Vst3HostSwitching, TheFirstBlocksAfterTheHostsPrepareAreSilent)
{
    kztest::RestartFromAnotherThreadFilter filter; // the oversampling latency reaches the host
    auto instance = loadInstance();
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_NE (instance.defaultDocument, nullptr);
    auto& plugin = *instance.plugin;

    struct Setup { double rate; int block; };
    const Setup setups[] = { { 48000.0, 256 }, { 44100.0, 128 }, { 96000.0, 1024 }, { 48000.0, 64 } };

    for (int factor = 0; factor < numFactors; ++factor)
    {
        const auto state = fuzzWallState (*instance.defaultDocument, factor);
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        for (auto& setup : setups)
        {
            plugin.prepareToPlay (setup.rate, setup.block);
            Player player (plugin, false, setup.rate, setup.block);
            player.play (0.3);
            const auto peak = player.recording.peakFrom (0, player.recording.samples.size());
            EXPECT_LT (peak, silenceLimit) << factorName (factor) << " at " << setup.rate << " Hz, " << setup.block
                                           << " samples: peak " << dbfs (peak) << " dBFS";
            plugin.releaseResources();
        }
    }
}

// A factor switched from the host between blocks of 256, 1024 and 2048 samples while a note
// plays: with the pedal on, the old sound fades out and the new one fades in within the same
// host block, with at most 64 silent samples between them, however long the block; bypassed,
// the input plays on across the switch at its level from the switch block on (its latency
// changes, which a short crossfade covers: a period differs from the one before by a small
// share of the level, well under what a jump from one latency to the other makes), never more
// silent than the input itself, and is the input exactly once that crossfade is over. No
// switch clicks.
TEST (Vst3HostSwitching, AFactorSwitchLeavesNoGapWhateverTheHostsBlock)
{
    kztest::RestartFromAnotherThreadFilter filter; // the oversampling latency reaches the host
    auto instance = loadInstance();
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_NE (instance.factor, nullptr);
    auto& plugin = *instance.plugin;
    auto& bypass = *plugin.getBypassParameter();
    const int switches[] = { 0, 2, 4, 0 }; // Off -> 4x -> 16x -> Off: the latency changes each time

    for (auto hostBlock : { 256, 1024, 2048 })
        for (auto bypassed : { false, true })
        {
            const auto what = juce::String (hostBlock) + " samples, " + (bypassed ? "bypassed" : "pedal on");
            automateChoice (*instance.factor, switches[0], numFactors);
            bypass.setValue (bypassed ? 1.0f : 0.0f);
            plugin.prepareToPlay (rate, hostBlock);
            Player player (plugin, true, rate, hostBlock);
            player.play (0.6);

            for (size_t step = 1; step < std::size (switches); ++step)
            {
                const auto& out = player.recording;
                const auto start = out.samples.size();
                const auto level = out.peakFrom (start - (size_t) (0.1 * rate), start);
                automateChoice (*instance.factor, switches[step], numFactors);
                player.play (0.5);
                const auto end = out.samples.size();
                const auto transition = what + ", " + factorName (switches[step - 1]) + " -> " + factorName (switches[step]);

                const auto silence = out.longestSilence (start, end);
                const auto change = out.largestPeriodChange (start, end) / level;
                std::cout << transition << ": longest silence " << silence << " samples, period change " << change
                          << " of the level" << std::endl;
                ASSERT_GT (level, 0.05f) << transition << ": the note plays before the switch";
                EXPECT_LT (change, 0.5f) << transition << ": the switch clicks";

                if (! bypassed)
                {
                    EXPECT_LE (silence, 64u) << transition << ": the switch is silent for " << silence << " samples";
                    continue;
                }

                const auto inputSilence = player.input.longestSilence (start - (size_t) hostBlock, end);
                EXPECT_LE (silence, inputSilence) << transition << ": bypassed, the input is cut for " << silence << " samples";

                // From the switch block on: a fade meant for the pedal's sound dips it.
                const auto lowest = out.lowestPeak (start, end, (size_t) (0.002 * rate)) / level;
                std::cout << transition << ": lowest 2 ms peak " << lowest << " of the level" << std::endl;
                EXPECT_GT (lowest, 0.9f) << transition << ": bypassed, the input dips to " << lowest << " of its level";
                EXPECT_LT (change, 0.2f) << transition << ": bypassed, the input jumps from one latency to the other";

                // Once the crossfade is over, the input exactly, at one latency throughout.
                const auto from = start + (size_t) hostBlock + (size_t) (0.05 * rate);
                std::optional<int> latency;
                for (int candidate = 0; candidate <= 1024 && ! latency.has_value(); ++candidate)
                {
                    auto i = from;
                    while (i < end && out.samples[i] == player.input.samples[i - (size_t) candidate])
                        ++i;
                    if (i == end)
                        latency = candidate;
                }
                EXPECT_TRUE (latency.has_value()) << transition << ": bypassed, the output after the switch is not the input at any latency";
            }
            player.recording.write ("factor-switch-" + juce::String (hostBlock) + (bypassed ? "-bypassed" : "-on"));
            bypass.setValue (0.0f);
            plugin.releaseResources();
        }
}
} // namespace kz_switch_transient_host_test
