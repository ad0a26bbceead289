#include <gtest/gtest.h>
#include "core/ZembrikProcessor.h"
#include "core/ProductPresetManager.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectsChain.h"
#include "support/MessagePump.h"

#include <atomic>
#include <cmath>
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
    AudioThread (ZembrikProcessor& p, bool withTone) : processor (p), tone (withTone)
    {
        recording.reserve (48000 * 60);
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, tone ? 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) ((position + i) % period) / period)
                                                      : 0.0f);
                processor.processBlock (buffer, midi);
                for (int i = 0; i < blockSize; ++i)
                    recording.push_back (buffer.getSample (0, i));
                position += blockSize;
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

    ZembrikProcessor& processor;
    const bool tone;
    std::vector<float> recording;
    long long position = 0;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

void setDriveParameter (ZembrikProcessor& processor, const char* id, float value)
{
    for (auto* node : processor.getEffectsChain().getEffects())
        if (node->getUid() == zbd::BigMuffDrive::uid)
            if (auto* p = node->getParameters().getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace

TEST (PresetSwitchThreads, StepsABSwitchesAndUndoFadeWhileAudioRuns)
{
    ZembrikProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    auto& manager = static_cast<zbd::PresetManager&> (*processor.getPresetManager());

    // A second preset next to the factory one: the drive's four stages at full sustain.
    setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 1.0f);
    setDriveParameter (processor, zbd::BigMuffDrive::numStagesId, 3.0f);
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
            [&] { setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 0.1f); }, // B gets its own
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
        float peak = 0.0f, change = 0.0f;
        for (auto i = start; i < out.size(); ++i)
        {
            peak = juce::jmax (peak, std::abs (out[i]));
            change = juce::jmax (change, std::abs (out[i] - out[i - period]));
        }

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
