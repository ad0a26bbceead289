// The processor driven from a host's thread while the message thread runs its loop, as in a
// plug-in whose editor is not open: the host constructs, prepares and saves from its own
// threads while timers and async updates run on the message thread. Under ThreadSanitizer
// (tools/run-sanitizers.sh) every race between the two fails these tests.
#include <gtest/gtest.h>
#include "core/ParamIds.h"
#include "core/PresetManager.h"
#include "core/StateBlob.h"
#include "core/ZembrikProcessor.h"
#include "effects/EffectsChain.h"
#include "effects/InputProcessor.h"
#include "support/MessagePump.h"
#include "ui/editor/EditorImageKeeper.h"
#include "ui/look/ControlImageStrip.h"

#include <atomic>
#include <thread>

namespace
{
juce::MemoryBlock save (ZembrikProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

/** The saved graph's wiring: every node's uid with its ports' connections, in order. */
juce::String graphOf (const juce::MemoryBlock& blob)
{
    const auto state = kvb::parseStateXml (kvb::readStateText (blob.getData(), blob.getSize()));
    auto* chain = state != nullptr ? state->getChildByName ("effect_chain") : nullptr;
    if (chain == nullptr)
        return "no graph";

    juce::String graph;
    for (auto* node : chain->getChildWithTagNameIterator ("effect"))
    {
        graph << node->getStringAttribute ("uid");
        for (auto* child : node->getChildIterator())
            if (child->getTagName().startsWith ("port_"))
                for (int i = 0; i < child->getNumAttributes(); ++i)
                    graph << " " << child->getAttributeName (i) << "=" << child->getAttributeValue (i);
        graph << "; ";
    }
    return graph;
}

/** A preset whose graph only passes its input, unlike the default preset's pedal. */
kvb::PresetManager::PresetPtr passThroughPreset()
{
    const auto state = juce::parseXML (juce::String ("<effect_chain><effect uid=\"") + zbd::InputProcessor::uid
                                       + "\"><Parameters/><port_0 connection_0=\"-1\" connection_end_0=\"0\"/></effect></effect_chain>");
    return std::make_shared<const kvb::Preset> ("Pass", "Korvane", state.get(), "", juce::File());
}
} // namespace

TEST (ProcessorThreads, ConstructedPreparedAndSavedOnAHostThreadWhileTheMessageThreadRuns)
{
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<ZembrikProcessor> processor;
        std::atomic<bool> done { false };
        const kztest::Awaited hostDone ([&] { return done.load(); });
        // The host's change reaches the record through the message thread, perhaps while the
        // loop waits for the host: the processor is read only once the host is done with it.
        const kztest::Awaited recorded ([&]
        {
            auto* r = done.load() ? processor->getSmoothedParameter (cmn::ParamIds::dryWet) : nullptr;
            return r != nullptr && std::abs (r->target - 0.25f) < 1e-6f;
        });

        std::thread host ([&]
        {
            processor = std::make_unique<ZembrikProcessor>();
            processor->prepareToPlay (48000.0, 256);
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;
            for (int i = 0; i < 8; ++i)
            {
                block.clear();
                processor->processBlock (block, midi);
            }
            processor->getParameterTree().getParameter (cmn::ParamIds::dryWet)->setValueNotifyingHost (0.25f);
            save (*processor);
            done = true;
        });
        ASSERT_TRUE (hostDone.runMessageLoopUntilTrue (20000));
        host.join();

        // The change made on the host's thread reaches the record through the message thread.
        auto* record = processor->getSmoothedParameter (cmn::ParamIds::dryWet);
        ASSERT_NE (record, nullptr);
        EXPECT_TRUE (recorded.runMessageLoopUntilTrue()) << round;
        EXPECT_EQ (record->rampLength, 2400);

        processor.reset(); // on the message thread, as the framework's wrappers destroy it
    }
}

TEST (ProcessorThreads, PrepareOnAHostThreadAgainstAutomationHandsTheRampOver)
{
    ZembrikProcessor processor;
    auto* level = processor.getParameterTree().getParameter (cmn::ParamIds::outLevel);
    std::atomic<bool> done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });

    // The last prepare (96 kHz) and the last value win; they may already have reached the record
    // while the host's thread was awaited.
    auto* record = processor.getSmoothedParameter (cmn::ParamIds::outLevel);
    ASSERT_NE (record, nullptr);
    const kztest::Awaited lastWins ([&] { return record->rampLength == 4800 && std::abs (record->target - 1.9952623f) < 1e-5f; });

    std::thread host ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            processor.prepareToPlay (i % 2 == 0 ? 44100.0 : 96000.0, 256);
            // As a host's wrapper applies automation inside its process call.
            const auto value = i % 3 == 0 ? 0.2f : 0.6f;
            level->setValue (value);
            level->sendValueChangedMessageToListeners (value);
        }
        level->setValue (1.0f);
        level->sendValueChangedMessageToListeners (1.0f);
        done = true;
    });
    ASSERT_TRUE (hostDone.runMessageLoopUntilTrue (30000));
    host.join();

    EXPECT_TRUE (lastWins.runMessageLoopUntilTrue()) << record->rampLength << " " << record->target;
}

TEST (ProcessorThreads, StateSavesOnAHostThreadSeeWholeGraphsWhilePresetsLoadAndUndo)
{
    ZembrikProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& presets = *processor.getPresetManager();
    auto& undo = processor.getUndoManager();
    const auto preset = passThroughPreset();

    const auto defaultGraph = graphOf (save (processor));
    ASSERT_TRUE (presets.loadPreset (preset, &undo));
    const auto otherGraph = graphOf (save (processor));
    ASSERT_NE (defaultGraph, otherGraph);
    ASSERT_TRUE (undo.undo());
    ASSERT_EQ (graphOf (save (processor)), defaultGraph);

    std::atomic<bool> stop { false }, done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    juce::StringArray seen;
    int saves = 0;
    std::thread host ([&]
    {
        while (! stop)
        {
            seen.addIfNotAlreadyThere (graphOf (save (processor)));
            ++saves;
        }
        done = true;
    });

    for (int round = 0; round < 30; ++round)
    {
        undo.beginNewTransaction();
        presets.loadPreset (preset, &undo);
        kztest::runMessageLoopFor (2);
        undo.undo();
        kztest::runMessageLoopFor (2);
    }
    stop = true;
    ASSERT_TRUE (hostDone.runMessageLoopUntilTrue (10000));
    host.join();

    EXPECT_GT (saves, 0);
    for (const auto& graph : seen)
        EXPECT_TRUE (graph == defaultGraph || graph == otherGraph) << "a save saw a graph in the middle of an edit: " << graph;
}

// A host deletes a processor whose editor was open once, on the host's own thread, while another
// instance's editor builds its film strips on the message thread. The strips the first editor
// left with its processor leave the process-wide strip cache on the message thread.
TEST (ProcessorThreads, AnEditorsStripsLeaveTheSharedCacheOnTheMessageThreadWhenAHostThreadDeletesTheProcessor)
{
    constexpr int knob = 5;
    auto processor = std::make_unique<ZembrikProcessor>();
    cmn::EditorImageKeeper::of (*processor).keepStrip (knob);
    ASSERT_EQ (cmn::ImageStripCache::getReferenceCount (knob), 1);

    std::atomic<bool> deleted { false };
    std::thread host ([&]
    {
        processor.reset();
        deleted = true;
    });

    // The other editor, as long as the host takes (its strips come and go).
    const auto end = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (! deleted.load() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        const cmn::ControlImageStrip another (knob);
    }
    host.join();
    ASSERT_TRUE (deleted.load());

    EXPECT_EQ (cmn::ImageStripCache::getReferenceCount (knob), 1) << "the host's thread changed the strip cache";
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return cmn::ImageStripCache::getReferenceCount (knob) == 0; }, 20000));
    EXPECT_FALSE (cmn::ImageStripCache::contains (knob));
}

namespace
{
thread_local bool onHostThread = false;

/** Keeps the last latency it heard of in a plain field, as a host's edit controller does, so
    that two reports with no order between them race on it. A report from any thread but the
    host's is held open until the host's next report arrives (or a while passes, should that
    report wait for this one): its window then spans the host's whole prepare.
    Hand-overs are relaxed atomics: they order nothing the race detector could count. */
struct LatencyHolder : juce::AudioProcessorListener
{
    static constexpr double holdMs = 500.0;

    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;

        const auto latency = p->getLatencySamples();
        if (latency != lastLatency)
            lastLatency = latency;

        if (onHostThread)
        {
            hostReports.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        const auto hostReportsBefore = hostReports.load (std::memory_order_relaxed);
        otherReports.fetch_add (1, std::memory_order_relaxed);
        const auto end = juce::Time::getMillisecondCounterHiRes() + holdMs;
        while (hostReports.load (std::memory_order_relaxed) == hostReportsBefore && juce::Time::getMillisecondCounterHiRes() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    int lastLatency = 0;
    std::atomic<int> hostReports { 0 }, otherReports { 0 };
};
} // namespace

// A block switches the oversampling factor and its latency report waits for the message
// thread; while that report is under way the host prepares at another factor, whose latency it
// must know when the prepare returns. The two reports must reach the framework in an order.
TEST (ProcessorThreads, APrepareAtAnotherFactorWhileABlocksLatencyReportIsUnderWay)
{
    ZembrikProcessor processor;
    LatencyHolder holder;
    processor.addListener (&holder);
    auto& tree = processor.getParameterTree();
    auto* factor = tree.getParameter (cmn::ParamIds::osFactor);
    tree.getParameter (cmn::ParamIds::osMode)->setValueNotifyingHost (1.0f); // linear phase: each factor has a latency
    factor->setValueNotifyingHost (factor->convertTo0to1 (0.0f));

    // (factor a block switches to, factor the host then prepares at)
    constexpr std::pair<int, int> rounds[] = { { 1, 2 }, { 3, 1 }, { 2, 3 }, { 4, 2 } };
    std::atomic<bool> done { false };
    juce::StringArray failures; // the host's; read after the join

    std::thread host ([&]
    {
        onHostThread = true;
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        for (const auto& [switchedTo, preparedAt] : rounds)
        {
            factor->setValueNotifyingHost (factor->convertTo0to1 ((float) switchedTo));
            const auto reportsBefore = holder.otherReports.load (std::memory_order_relaxed);
            const auto end = juce::Time::getMillisecondCounterHiRes() + kztest::waitTimeoutMs;
            while (holder.otherReports.load (std::memory_order_relaxed) == reportsBefore)
            {
                if (juce::Time::getMillisecondCounterHiRes() >= end)
                {
                    failures.add ("no report after the switch to factor " + juce::String (switchedTo));
                    break;
                }
                block.clear();
                processor.processBlock (block, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            factor->setValueNotifyingHost (factor->convertTo0to1 ((float) preparedAt));
            processor.prepareToPlay (48000.0, 256);
            const auto prepared = processor.getEffectsChain().getStage().getLatencySamples();
            if (processor.getLatencySamples() != prepared || holder.lastLatency != prepared)
                failures.add ("prepared at factor " + juce::String (preparedAt) + " for " + juce::String (prepared)
                              + " samples, the processor tells " + juce::String (processor.getLatencySamples())
                              + ", the host heard " + juce::String (holder.lastLatency));
        }
        done.store (true, std::memory_order_relaxed);
    });

    const kztest::Awaited hostDone ([&] { return done.load (std::memory_order_relaxed); });
    EXPECT_TRUE (hostDone.runMessageLoopUntilTrue());
    host.join();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    processor.removeListener (&holder);
}
