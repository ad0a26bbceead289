#include <gtest/gtest.h>
#include "core/ZembrikProcessor.h"
#include "core/ProductPresetManager.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectsChain.h"
#include "support/MessagePump.h"
#include "unit/presets/DriveParameter.h"
#include "platform/Signal.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

// The preset bar's arrows, its A/B switch and undo while the host's audio thread plays: the
// graph is rebuilt on the message thread under the running sound, which fades out and back
// in; with nothing played, nothing is heard.
namespace
{
constexpr int blockSize = 256;
constexpr int period = 96; // the note's period in samples: 500 Hz at 48 kHz

/** Plays blocks through the processor on a thread of its own and records the left output. */
struct AudioThread
{
    AudioThread (ZembrikProcessor& p, bool withTone, int samplesPerBlock = blockSize) : processor (p), tone (withTone)
    {
        recording.reserve (48000 * 60);
        blockStarts.reserve (48000 * 60 / (size_t) samplesPerBlock);
        thread = std::thread ([this, samplesPerBlock]
        {
            juce::AudioBuffer<float> buffer (2, samplesPerBlock);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                // Half a sample off the zero crossings: only a fade makes a sample exactly silent.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < samplesPerBlock; ++i)
                        buffer.setSample (ch, i, tone ? 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * ((double) ((position + i) % period) + 0.5) / period)
                                                      : 0.0f);
                blockStarts.push_back (std::chrono::steady_clock::now());
                processor.processBlock (buffer, midi);
                for (int i = 0; i < samplesPerBlock; ++i)
                    recording.push_back (buffer.getSample (0, i));
                position += samplesPerBlock;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    ~AudioThread() { finish(); }

    bool playFor (int numBlocks)
    {
        // The thread plays on meanwhile: the blocks may be played before the loop runs.
        const kztest::Awaited played ([&, target = blocks.load() + numBlocks] { return blocks.load() >= target; });
        return played.runMessageLoopUntilTrue (30000);
    }

    void finish()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
    }

    /** The longest pause between the starts of two blocks among the few before the sample and
        the one after it, in milliseconds. */
    double longestPauseNearMs (size_t sample, int samplesPerBlock = blockSize) const
    {
        const auto block = sample / (size_t) samplesPerBlock;
        double longest = 0.0;
        for (auto b = block >= 3 ? block - 3 : 1; b <= block + 1 && b < blockStarts.size(); ++b)
            longest = juce::jmax (longest, std::chrono::duration<double, std::milli> (blockStarts[b] - blockStarts[b - 1]).count());
        return longest;
    }

    ZembrikProcessor& processor;
    const bool tone;
    std::vector<float> recording;
    std::vector<std::chrono::steady_clock::time_point> blockStarts;
    long long position = 0;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (PresetSwitchThreads, StepsABSwitchesAndUndoFadeWhileAudioRuns)
{
    ZembrikProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    auto& manager = static_cast<zbd::PresetManager&> (*processor.getPresetManager());

    // A second preset next to the factory one: the drive's four stages at full sustain.
    kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 1.0f);
    kztest::setDriveParameter (processor, zbd::BigMuffDrive::numStagesId, 3.0f);
    ASSERT_TRUE (manager.saveUserPreset ("Fuzz Wall", "Leads"));
    ASSERT_GE (manager.getNumPresets(), 2);

    for (auto tone : { false, true })
    {
        const auto what = juce::String (tone ? "a note" : "silence");
        AudioThread audio (processor, tone);
        ASSERT_TRUE (audio.playFor (100)) << what;

        const std::function<void()> steps[] = {
            [&] { manager.selectAdjacentPreset (true); },
            [&] { manager.selectAdjacentPreset (false); },
            [&] { manager.switchABStates(); },                                      // B: the same sound
            [&] { kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 0.1f); }, // B gets its own
            [&] { manager.switchABStates(); },                                      // back to A
            [&] { manager.switchABStates(); },
            [&] { processor.getUndoManager().undo(); },
            [&] { processor.getUndoManager().redo(); },
        };
        for (auto& step : steps)
        {
            step();
            ASSERT_TRUE (audio.playFor (60)) << what;
        }
        audio.finish();

        const auto& out = audio.recording;
        const auto start = (size_t) (0.2 * 48000);
        float peak = 0.0f;
        for (auto i = start; i < out.size(); ++i)
            peak = juce::jmax (peak, std::abs (out[i]));

        // A change waits for the fade while the blocks come; a host whose next block is overdue
        // by a cycle and some (4 ms at least) is taken to hold its blocks, and the change is
        // made at once. A busy machine that paused this thread that long is excused there.
        const auto heldBackMs = 1000.0 * blockSize / 48000.0 + 4.0;
        float change = 0.0f;
        int excused = 0;
        for (auto i = start; i < out.size(); ++i)
        {
            const auto here = std::abs (out[i] - out[i - period]);
            if (here >= 0.5f * peak && audio.longestPauseNearMs (i) >= heldBackMs)
            {
                ++excused;
                continue;
            }
            change = juce::jmax (change, here);
        }
        if (excused > 0)
            std::cout << what << ": " << excused << " samples of a change made while the machine held the blocks back are not judged" << std::endl;

        if (! tone)
            EXPECT_LT (peak, 3.1622777e-5f) << "silence in: " << 20.0f * std::log10 (juce::jmax (peak, 1.0e-12f)) << " dBFS";
        else
        {
            ASSERT_GT (peak, 0.05f);
            // A fade changes a period by a fifth of the level; a cut, by about all of it.
            EXPECT_LT (change / peak, 0.5f) << "the largest change from one period to the next, of the level";
        }
    }
}

namespace
{
/** Counts who hears of a change (the preset bar, a host, whoever follows the graph) and how
    many of them heard of it while the sound was held out for it. */
struct HeldSilenceWatch : kvb::PresetManager::Listener,
                          juce::AudioProcessorListener
{
    HeldSilenceWatch (ZembrikProcessor& p) : processor (p), chain (p.getEffectsChain())
    {
        processor.getPresetManager()->addListener (this);
        processor.addListener (this);
        connections.emplace_back (chain.effectAdded.connect ([this] (zbd::EffectBase*) { told(); }));
        connections.emplace_back (chain.effectRemoved.connect ([this] (zbd::EffectBase*) { told(); }));
        connections.emplace_back (chain.connectionAdded.connect ([this] (zbd::ConnectionInfo) { told(); }));
        connections.emplace_back (chain.connectionRemoved.connect ([this] (zbd::ConnectionInfo) { told(); }));
        connections.emplace_back (chain.stateRestored.connect ([this] { told(); }));
    }

    ~HeldSilenceWatch() override
    {
        processor.removeListener (this);
        processor.getPresetManager()->removeListener (this);
    }

    void told()
    {
        ++heard;
        if (chain.isHeldSilent())
            ++heardWhileSilent;
    }

    void presetsListChanged() override { told(); }
    void presetDirtyStateChanged() override { told(); }
    void currentPresetChanged() override { told(); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { told(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { told(); }

    ZembrikProcessor& processor;
    zbd::EffectsChain& chain;
    std::vector<kvb::ScopedConnection> connections;
    std::atomic<int> heard { 0 }, heardWhileSilent { 0 };
};

size_t longestSilence (const std::vector<float>& samples, size_t from)
{
    size_t longest = 0, run = 0;
    for (auto i = from; i < samples.size(); ++i)
    {
        run = samples[i] == 0.0f ? run + 1 : 0;
        longest = juce::jmax (longest, run);
    }
    return longest;
}
} // namespace

// The preset bar's arrows, its A/B switch, its reset, a save, and the toolbar's Undo and Redo of a
// step and of a switch while the host plays blocks of 32 samples: each change waits for the sound
// to fade out, and from then until the sound comes back no node is built or prepared (the nodes an
// undo brings back, which the undo history keeps without their storage, included), and nobody
// hears of the change (the preset bar, the host, whoever follows the graph's signals): the swap
// alone falls between two blocks.
TEST (PresetSwitchThreads, WhileTheSoundIsHeldOutNothingIsBuiltAndNobodyHearsOfTheChange)
{
    ZembrikProcessor processor;
    processor.prepareToPlay (48000.0, 32);
    auto& manager = static_cast<zbd::PresetManager&> (*processor.getPresetManager());
    kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 1.0f);
    kztest::setDriveParameter (processor, zbd::BigMuffDrive::numStagesId, 3.0f);
    ASSERT_TRUE (manager.saveUserPreset ("Fuzz Wall", "Leads"));

    HeldSilenceWatch watch (processor);
    AudioThread audio (processor, true, 32);
    ASSERT_TRUE (audio.playFor (300));

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "a step", [&] { manager.selectAdjacentPreset (true); } },
        { "a step back", [&] { manager.selectAdjacentPreset (false); } },
        { "the first A/B switch", [&] { manager.switchABStates(); } },
        { "a knob on B", [&] { kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 0.1f); } },
        { "a switch to A", [&] { manager.switchABStates(); } },
        { "a switch to B", [&] { manager.switchABStates(); } },
        { "a reset", [&] { manager.loadPreset (manager.getCurrentPreset(), nullptr); } },
        { "a knob", [&] { kztest::setDriveParameter (processor, zbd::BigMuffDrive::numStagesId, 1.0f); } },
        { "a save", [&] { manager.saveUserPreset ("Saved", {}); } },
        { "a step to the saved preset's neighbour", [&] { manager.selectAdjacentPreset (true); } },
        { "the step's undo", [&] { processor.getUndoManager().undo(); } },
        { "its redo", [&] { processor.getUndoManager().redo(); } },
        { "a knob on B after the step", [&] { kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 0.3f); } },
        { "a switch to A", [&] { manager.switchABStates(); } },
        { "the switch's undo", [&] { processor.getUndoManager().undo(); } },
        { "its redo", [&] { processor.getUndoManager().redo(); } },
        { "the undo of the switch and of the step", [&] { processor.getUndoManager().undo(); processor.getUndoManager().undo(); } },
    };
    for (const auto& [what, change] : changes)
    {
        const auto before = watch.heard.load();
        change();
        ASSERT_TRUE (audio.playFor (30)) << what;
        EXPECT_GT (watch.heard.load(), before) << what << ": nobody heard of it";
        EXPECT_EQ (watch.heardWhileSilent.load(), 0) << what << ": heard of while the sound was held out";
        EXPECT_EQ (processor.getEffectsChain().getNodesReadiedWhileSilent(), 0) << what << ": nodes built while the sound was held out";
    }
    audio.finish();

    // The changes were made in silence: the fades went all the way down.
    EXPECT_GE (longestSilence (audio.recording, 0), 1u);
}

// A save loads the preset it made, a reset of an unchanged preset loads what plays, and the first
// A/B switch loads a copy of the side left: the preset becomes current without touching the sound.
// Beside a second instance in the same state, playing the same blocks on the same thread, the
// output stays the same sample for sample.
TEST (PresetSwitchThreads, ALoadOfTheSoundThatPlaysLeavesTheOutputAsItWas)
{
    ZembrikProcessor changed, untouched;
    for (auto* p : { &changed, &untouched })
    {
        p->prepareToPlay (48000.0, 64);
        kztest::setDriveParameter (*p, zbd::BigMuffDrive::sustainId, 0.8f);
        kztest::setDriveParameter (*p, zbd::BigMuffDrive::numStagesId, 2.0f);
    }
    auto& manager = static_cast<zbd::PresetManager&> (*changed.getPresetManager());

    std::vector<float> outputs[2];
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffers[2] { { 2, 64 }, { 2, 64 } };
        juce::MidiBuffer midi;
        for (long long position = 0; ! stop.load(); position += 64)
        {
            for (int p = 0; p < 2; ++p)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 64; ++i)
                        buffers[p].setSample (ch, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * ((double) ((position + i) % period) + 0.5) / period));
                (p == 0 ? changed : untouched).processBlock (buffers[p], midi);
                outputs[p].insert (outputs[p].end(), buffers[p].getReadPointer (0), buffers[p].getReadPointer (0) + 64);
            }
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    const auto playFor = [&] (int numBlocks)
    {
        const kztest::Awaited played ([&, target = blocks.load() + numBlocks] { return blocks.load() >= target; });
        return played.runMessageLoopUntilTrue (30000);
    };

    EXPECT_TRUE (playFor (100));
    EXPECT_TRUE (manager.saveUserPreset ("Kept", "Leads"));
    EXPECT_TRUE (playFor (50));
    manager.loadPreset (manager.getCurrentPreset(), nullptr);
    EXPECT_TRUE (playFor (50));
    manager.switchABStates();
    EXPECT_TRUE (playFor (100));
    stop.store (true);
    audio.join();

    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    size_t firstDifference = 0;
    while (firstDifference < outputs[0].size() && outputs[0][firstDifference] == outputs[1][firstDifference])
        ++firstDifference;
    EXPECT_EQ (firstDifference, outputs[0].size()) << "the outputs part at sample " << firstDifference << " of " << outputs[0].size();
    EXPECT_EQ (manager.getCurrentPreset()->name, "Kept");
    EXPECT_FALSE (manager.isDirty());
    EXPECT_TRUE (manager.isBStateActive());
}
