// A host prepares and loads its states on a thread of its own while the message thread changes
// the graph (a preset step, an A/B switch, an undo): whatever lands in between, every node ends
// up prepared for the set-up the host announced last, and a state load lands its preset and its
// graph together. Seams make each window certain; tools/run-sanitizers.sh runs these under
// ThreadSanitizer too.
#include <gtest/gtest.h>
#include "core/ProductPresetManager.h"
#include "core/ZembrikProcessor.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectsChain.h"
#include "support/ChainFixture.h"
#include "support/MessagePump.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
/** A fuzz drive that, once armed, holds inside its prepare for the given block size until the
    host's prepare has returned, or for a grace that a prepare waiting for it lets pass. */
struct HeldDrive : zbd::BigMuffDrive
{
    using zbd::BigMuffDrive::BigMuffDrive;

    void prepare (double sampleRate, int maxBlockSize) override
    {
        if (maxBlockSize == holdAtBlock.load() && holdAtBlock.exchange (0) != 0)
        {
            holding = true;
            kztest::spinUntil ([this] { return hostPrepared.load(); }, 300);
        }
        zbd::BigMuffDrive::prepare (sampleRate, maxBlockSize);
    }

    std::atomic<int> holdAtBlock { 0 };
    std::atomic<bool> holding { false }, hostPrepared { false };
};

/** A tone through the chain or the processor, in blocks of the given size from its start; the
    left output. */
template <typename Target>
std::vector<float> play (Target& target, int blockSize, int numBlocks)
{
    std::vector<float> out;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, 0.3f * (float) std::sin (0.02 * (double) (b * blockSize + i)));
        if constexpr (std::is_same_v<Target, zbd::EffectsChain>)
            target.process (block, midi);
        else
            target.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }
    return out;
}

/** How far one recording is from another, in dB of the other's level. */
double differenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double diff = 0.0, level = 0.0;
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
    {
        diff += juce::square ((double) a[i] - (double) b[i]);
        level += juce::square ((double) b[i]);
    }
    return 10.0 * std::log10 ((diff + 1.0e-30) / (level + 1.0e-30));
}

/** The chain's output, then its output from the same start after one more prepare for the same
    set-up: a node prepared for anything else plays otherwise. */
template <typename Target>
double differenceFromOneMorePrepare (Target& target, int blockSize, const std::function<void()>& prepareAgain)
{
    const auto asIs = play (target, blockSize, 64);
    prepareAgain();
    return differenceDb (asIs, play (target, blockSize, 64));
}
} // namespace

// The message thread takes a drive into the graph (an undo brings it back, or an edit adds it)
// and prepares it while a host's thread prepares the chain at 96 kHz and 128 samples. The host's
// prepare comes while the drive is inside its prepare at the old set-up: the drive must end up
// prepared for the new one, and plays as it does after one more prepare.
TEST (HostSetUpThreads, ANodeTakenInWhileTheHostPreparesPlaysAsPreparedForTheHostsLastSetUp)
{
    struct Road
    {
        const char* what;
        std::function<HeldDrive* (kztest::ChainFixture&)> before; // the drive, ready to be taken in
        std::function<void (kztest::ChainFixture&, HeldDrive&)> takeIn;
    };
    const auto wire = [] (kztest::ChainFixture& f, HeldDrive& drive)
    {
        f.connect (&f.chain.getInputNode(), &drive);
        f.connect (&drive, &f.chain.getOutputNode());
    };
    const Road roads[] = {
        { "an undo brings a removed drive back",
          [&] (kztest::ChainFixture& f)
          {
              auto* drive = f.addAsEdit (std::make_unique<HeldDrive> (&f.main.undo));
              wire (f, *drive);
              f.removeAsEdit (drive);
              return drive;
          },
          [] (kztest::ChainFixture& f, HeldDrive&) { f.main.undo.undo(); } },
        { "an edit adds a drive",
          [] (kztest::ChainFixture& f) { return new HeldDrive (&f.main.undo); },
          [&] (kztest::ChainFixture& f, HeldDrive& drive)
          {
              f.addAsEdit (std::unique_ptr<HeldDrive> (&drive));
              wire (f, drive);
          } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.what);
        kztest::ChainFixture fixture (64, 48000.0);
        auto* drive = road.before (fixture);
        ASSERT_NE (drive, nullptr);

        // Held in the prepare that sets the node up at the factor the chain plays at.
        drive->holdAtBlock = 64 * fixture.chain.getStage().getOversamplingFactor();
        std::thread host ([&]
        {
            kztest::spinUntil ([&] { return drive->holding.load(); });
            fixture.chain.prepare (96000.0, 128);
            drive->hostPrepared = true;
        });
        road.takeIn (fixture, *drive);
        host.join();
        ASSERT_TRUE (drive->holding.load()) << "the seam in the node's prepare was not reached";
        ASSERT_TRUE (fixture.chain.getEffects().contains (drive));

        const auto difference = differenceFromOneMorePrepare (fixture.chain, 128, [&] { fixture.chain.prepare (96000.0, 128); });
        EXPECT_LT (difference, -60.0) << "the drive plays as prepared for another set-up: " << difference << " dB";
    }
}

namespace
{
void setDriveParameter (ZembrikProcessor& processor, const char* id, float value)
{
    for (auto* node : processor.getEffectsChain().getEffects())
        if (node->getUid() == zbd::BigMuffDrive::uid)
            if (auto* p = node->getParameters().getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** The processor with a user preset "Fuzz Wall" beside the factory one, current. */
struct TwoPresets
{
    TwoPresets()
    {
        processor.prepareToPlay (48000.0, 64);
        setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 1.0f);
        setDriveParameter (processor, zbd::BigMuffDrive::numStagesId, 3.0f);
        saved = manager.saveUserPreset ("Fuzz Wall", "Leads");
    }

    /** True when the current preset, shown unchanged, is what the graph plays. */
    bool shownPresetPlays()
    {
        const auto current = manager.getCurrentPreset();
        return manager.isDirty() || (current != nullptr && current->hasState() && processor.getEffectsChain().alreadyPlays (*current->getState()));
    }

    ZembrikProcessor processor;
    zbd::PresetManager& manager { static_cast<zbd::PresetManager&> (*processor.getPresetManager()) };
    bool saved = false;
};

/** Runs the host's thread to its end while the message thread serves its loop. */
bool runHost (const std::function<void()>& hostWork, const std::function<void()>& meanwhile = {})
{
    std::atomic<bool> done { false };
    const kztest::Awaited hostDone ([&]
    {
        if (meanwhile && ! done.load())
            meanwhile();
        return done.load();
    });
    std::thread host ([&] { hostWork(); done = true; });
    const auto finished = hostDone.runMessageLoopUntilTrue (120000);
    host.join();
    return finished;
}
} // namespace

// A host loads a state of its own on its thread while the user steps presets on the message
// thread: the step lands before the load or after it, never between its preset and its graph.
// The seam posts the user's step at the moment the load has made its preset current.
TEST (HostSetUpThreads, AHostsStateLoadLandsItsPresetAndItsGraphTogether)
{
    TwoPresets pedal;
    ASSERT_TRUE (pedal.saved);
    ASSERT_GE (pedal.manager.getNumPresets(), 2);
    juce::MemoryBlock fuzzWall;
    pedal.processor.getStateInformation (fuzzWall);
    pedal.manager.selectAdjacentPreset (true);
    ASSERT_TRUE (pedal.shownPresetPlays());

    struct UserStepsInTheLoad : kvb::PresetManager::Listener
    {
        explicit UserStepsInTheLoad (kvb::PresetManager& m) : manager (m) {}
        void currentPresetChanged() override
        {
            if (juce::MessageManager::existsAndIsCurrentThread() || posted.exchange (true))
                return;
            juce::MessageManager::callAsync ([this] { manager.selectAdjacentPreset (true); stepped = true; });
        }
        kvb::PresetManager& manager;
        std::atomic<bool> posted { false }, stepped { false };
    } user (pedal.manager);

    pedal.manager.addListener (&user);
    ASSERT_TRUE (runHost ([&] { pedal.processor.setStateInformation (fuzzWall.getData(), (int) fuzzWall.getSize()); }));
    ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return user.stepped.load(); }));
    kztest::dispatchPendingMessages();
    pedal.manager.removeListener (&user);

    ASSERT_TRUE (user.posted.load()) << "the seam in the load was not reached";
    EXPECT_TRUE (pedal.shownPresetPlays()) << "the preset \"" << pedal.manager.getCurrentPreset()->name
                                           << "\" is shown unchanged while another graph plays";
}

// A host's thread prepares for one set-up and another and loads states while the message thread
// steps presets, switches A and B and undoes (ThreadSanitizer is the judge of the rest); the host
// prepares last while the message thread goes on, and the pedal then plays as after one more
// prepare.
TEST (HostSetUpThreads, AHostPreparingAndLoadingStatesBesideStepsSwitchesAndUndo)
{
    TwoPresets pedal;
    ASSERT_TRUE (pedal.saved);
    juce::MemoryBlock states[2];
    pedal.processor.getStateInformation (states[0]);
    pedal.manager.selectAdjacentPreset (true);
    pedal.processor.getStateInformation (states[1]);

    std::atomic<int> rounds { 0 };
    int step = 0;
    ASSERT_TRUE (runHost ([&]
    {
        for (int i = 0; i < 8; ++i)
        {
            pedal.processor.prepareToPlay (i % 2 == 0 ? 96000.0 : 48000.0, i % 2 == 0 ? 128 : 64);
            pedal.processor.setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
            ++rounds;
        }
        pedal.processor.prepareToPlay (96000.0, 128);
    },
    [&]
    {
        switch (step++ % 5)
        {
            case 0: pedal.manager.selectAdjacentPreset (true); break;
            case 1: pedal.manager.switchABStates(); break;
            case 2: pedal.processor.getUndoManager().undo(); break;
            case 3: pedal.processor.getUndoManager().redo(); break;
            default: pedal.manager.switchABStates(); break;
        }
    }));
    EXPECT_EQ (rounds.load(), 8);
    EXPECT_GT (step, 0);
    kztest::dispatchPendingMessages();
    EXPECT_TRUE (pedal.shownPresetPlays());

    const auto difference = differenceFromOneMorePrepare (pedal.processor, 128, [&] { pedal.processor.prepareToPlay (96000.0, 128); });
    EXPECT_LT (difference, -60.0) << "a node plays as prepared for another set-up: " << difference << " dB";
}
