/*
 * Runs blocks through an effects chain held by ChainFixture and checks which nodes run, in what
 * order and with what result. The usual path is to add nodes, wire them from the chain's input
 * node to its output node and process a block; an AddNode's offset and run counter then show what
 * happened to it. Other tests cover refused connections, adding and removing nodes, hand-offs to
 * the message thread, and the rule that processing allocates nothing. The chain owns an added
 * node, so the raw pointers kept by the tests are valid only while it, or the holder a removed
 * node moves to, is alive.
 */
#include <gtest/gtest.h>
#include "support/ChainFixture.h"
#include "support/TestNodes.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/LogCapture.h"
#include "core/ParamIds.h"

using namespace cmn::ParamIds;
using kztest::AddNode;
using kztest::ChainFixture;
using zbd::PortType;

namespace
{
// The default of 64 samples equals the block size that the default fixture prepares its nodes for,
// so such a block passes in one piece.
juce::AudioBuffer<float> constantBlock (float value, int size = 64, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, size);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, size);
    return b;
}

/** Appends its tag to a shared log every time it runs. */
struct OrderNode : AddNode
{
    // The log is held by reference and shared by several nodes, so it has to exist for as long as
    // blocks are processed.
    OrderNode (std::vector<int>& logToUse, int tagToUse) : AddNode (0.0f), log (logToUse), tag (tagToUse) {}
    void process (juce::AudioBuffer<float>& b) override
    {
        log.push_back (tag);
        AddNode::process (b);
    }
    std::vector<int>& log;
    int tag;
};

using kztest::LogCapture;
} // namespace

TEST (EffectsChain, WalksInGraphOrder)
{
    ChainFixture f;
    std::vector<int> order;
    auto* a = f.add (std::make_unique<OrderNode> (order, 1));
    auto* b = f.add (std::make_unique<OrderNode> (order, 2));
    auto* c = f.add (std::make_unique<OrderNode> (order, 3));
    // Offsets of different magnitude make the sum show which nodes took part: a missing or
    // repeated one changes its own decimal digit.
    static_cast<AddNode*> (a)->offset = 1.0f;
    static_cast<AddNode*> (b)->offset = 10.0f;
    static_cast<AddNode*> (c)->offset = 100.0f;

    // Array order c, a, b would be wrong; the walk follows the wires: input -> b -> c -> a -> output.
    f.connect (&f.chain.getInputNode(), b);
    f.connect (b, c);
    f.connect (c, a);
    f.connect (a, &f.chain.getOutputNode());

    auto block = constantBlock (0.5f);
    f.process (block);
    EXPECT_EQ (order, (std::vector<int> { 2, 3, 1 }));
    // 0.5 + 10 + 100 + 1 = 111.5, read at the last sample of the second channel to show that the
    // whole block went through. The sum is the same in any order, which is why the log is compared
    // as well.
    EXPECT_NEAR (block.getSample (1, 63), 111.5f, 1e-4f);
}

TEST (EffectsChain, FanOutCopiesAndATwoInputNodeRunsOnceAfterBothArrived)
{
    ChainFixture f;
    auto* a = static_cast<AddNode*> (f.add (std::make_unique<AddNode> (1.0f)));
    auto* b = static_cast<AddNode*> (f.add (std::make_unique<AddNode> (10.0f)));
    // With an offset of 0 this node adds nothing of its own, so the output is just the sum of its
    // two input ports.
    auto* sum = static_cast<AddNode*> (f.add (std::make_unique<AddNode> (0.0f, AddNode::PortTypes { PortType::Audio, PortType::Audio })));

    auto& in = f.chain.getInputNode();
    f.connect (&in, a);
    f.connect (&in, b);
    f.connect (a, sum, 0);
    f.connect (b, sum, 1);
    f.connect (sum, &f.chain.getOutputNode());

    // One block would not be enough: a counter that kept its arrivals from the block before would
    // only show up from the second block on.
    for (int block = 1; block <= 3; ++block)
    {
        auto buffer = constantBlock (0.5f);
        f.process (buffer);
        // Each branch saw the untouched input: (0.5 + 1) + (0.5 + 10).
        EXPECT_NEAR (buffer.getSample (0, 7), 12.0f, 1e-5f);
        EXPECT_EQ (sum->runs, block) << "arrival counters start from 0 in every block";
        EXPECT_EQ (a->runs, block);
        EXPECT_EQ (b->runs, block);
    }
}

TEST (EffectsChain, NodesRunOnlyWhenTheirPathLeadsOn)
{
    ChainFixture f;
    auto* twice = static_cast<AddNode*> (f.add (std::make_unique<AddNode> (1.0f)));
    auto* deadEnd = static_cast<AddNode*> (f.add (std::make_unique<AddNode> (1.0f)));
    auto* unreachable = static_cast<AddNode*> (f.add (std::make_unique<AddNode> (1.0f)));
    // Port 0 is fed by the input node, but port 1 only by a node that has no input itself, so the
    // set of arrivals never completes.
    auto* waiting = static_cast<AddNode*> (f.add (std::make_unique<AddNode> (0.0f, AddNode::PortTypes { PortType::Audio, PortType::Audio })));

    auto& in = f.chain.getInputNode();
    f.connect (&in, twice);
    // The same connection made a second time is accepted and counts as another arrival. A node
    // with one port runs on each arrival, hence two runs in one block.
    f.connect (&in, twice);
    f.connect (twice, &f.chain.getOutputNode());
    f.connect (&in, deadEnd);
    f.connect (unreachable, waiting, 1);
    f.connect (&in, waiting, 0);
    f.connect (waiting, &f.chain.getOutputNode());

    auto buffer = constantBlock (0.0f);
    f.process (buffer);
    EXPECT_EQ (twice->runs, 2) << "one input port fed by two connections";
    EXPECT_EQ (deadEnd->runs, 0) << "output not connected";
    EXPECT_EQ (unreachable->runs, 0);
    EXPECT_EQ (waiting->runs, 0) << "its second input never arrives";
}

TEST (EffectsChain, EmptyGraphPlaysOnlyTheDryShareAndBypassPlaysTheInput)
{
    ChainFixture f;
    // No wire leads to the output yet, so the wet share is silence and only the dry share is left:
    // (1 - 0.25) * 0.8 = 0.6.
    f.main.set (dryWet, 0.25f);
    // The first block takes up the new mix; the value is measured on the second one, when the
    // setting has come to rest.
    auto warm = constantBlock (0.8f);
    f.process (warm);

    auto buffer = constantBlock (0.8f);
    f.process (buffer);
    EXPECT_NEAR (buffer.getSample (1, 3), 0.75f * 0.8f, 1e-5f);

    auto* node = f.add (std::make_unique<AddNode> (5.0f));
    f.connect (&f.chain.getInputNode(), node);
    f.connect (node, &f.chain.getOutputNode());
    f.main.set (bypass, 1.0f);

    // The pedal crossfades into its bypass over 10 ms; from then on the nodes rest.
    for (int b = 0; b < 8; ++b)
    {
        auto fading = constantBlock (0.8f);
        // Eight blocks of 64 are 512 samples, or about 10.7 ms at 48 kHz, just more than the 480
        // samples of the 10 ms fade.
        f.process (fading);
    }
    // The node may still run during the fade, so counting starts again only after it.
    static_cast<AddNode*> (node)->runs = 0;

    juce::AudioBuffer<float> in (2, 64);
    in.clear(); // a new buffer's samples are undefined
    // A ramp spread alternately over the two channels makes a delay or swapped channels visible,
    // which a constant block would hide. The comparison below is exact, as bypass must not alter a
    // single bit.
    for (int i = 0; i < 64; ++i)
        in.setSample (i % 2, i, (float) i * 0.01f);
    auto out = in;
    f.process (out);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i));
    EXPECT_EQ (static_cast<AddNode*> (node)->runs, 0);
}

TEST (EffectsChain, BlockPassesUntouchedWhileAnEditHoldsTheLock)
{
    // The target is told about a new connection while the edit holds the lock: a block
    // that arrives at that moment must pass bit-identical.
    struct Reentrant : AddNode
    {
        // Called from inside addConnection, on the same thread. The nested process call therefore
        // must not wait for the lock, or the test would hang; it has to give up and leave the
        // block as it is.
        void inputConnectionChanged (int, bool connected) override
        {
            if (connected && chain != nullptr)
            {
                block = constantBlock (0.3f);
                juce::MidiBuffer midi;
                chain->process (block, midi);
            }
        }
        zbd::EffectsChain* chain = nullptr;
        juce::AudioBuffer<float> block;
    };

    ChainFixture f;
    auto* node = static_cast<Reentrant*> (f.add (std::make_unique<Reentrant>()));
    // Set after adding the node and before wiring it, so the callback runs a block for this one
    // connection only.
    node->chain = &f.chain;
    f.connect (&f.chain.getInputNode(), node);

    // Proves that the callback ran at all: without it the block would still be empty and the loop
    // would have nothing valid to read.
    ASSERT_EQ (node->block.getNumSamples(), 64);
    // Nothing is wired to the output node, so a walk through the graph would not bring the input
    // back. Finding 0.3 everywhere means that the block was skipped.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (node->block.getSample (ch, i), 0.3f);
    EXPECT_EQ (node->runs, 0);
}

TEST (EffectsChain, TempoAndOversampledMidiReachTheNodes)
{
    struct MidiProbe : AddNode
    {
        void process (juce::AudioBuffer<float>& b) override
        {
            // Cleared on each run, so the list holds the events of the latest block only.
            positions.clear();
            // The buffer pointer is set only while a block runs and is null otherwise, so a node
            // has to test it before use.
            if (auto* midi = getMidiBuffer())
                for (const auto meta : *midi)
                    positions.push_back (meta.samplePosition);
            AddNode::process (b);
        }
        std::vector<int> positions;
    };

    ChainFixture f;
    auto* probe = static_cast<MidiProbe*> (f.add (std::make_unique<MidiProbe>()));
    f.connect (&f.chain.getInputNode(), probe);
    f.connect (probe, &f.chain.getOutputNode());
    EXPECT_EQ (probe->getTempo(), 0.0) << "nothing written yet";

    f.chain.setTempo (93.5);
    // Index 2 selects 4x oversampling. Event positions scale with it, so samples 3 and 10 arrive
    // at the node as 12 and 40, and the node is prepared again for 256 samples at 192 kHz.
    f.main.setIndex (osFactor, 2);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    auto buffer = constantBlock (0.0f);
    // Calls the chain directly, as this test has to pass its own MIDI buffer. The factor changed
    // just before, so this one block also has to prepare the node again before running it.
    f.chain.process (buffer, midi);

    EXPECT_EQ (probe->lastTempo, 93.5);
    EXPECT_EQ (probe->positions, (std::vector<int> { 12, 40 }));
    EXPECT_EQ (probe->preparedBlock, 64 * 4) << "re-prepared at the new factor";
    EXPECT_EQ (probe->preparedRate, 48000.0 * 4);
    EXPECT_EQ (probe->getMidiBuffer(), nullptr) << "cleared after the block";
}

TEST (EffectsChain, ConnectionsThatWouldBreakTheGraphAreRefused)
{
    LogCapture log;
    ChainFixture f;
    auto* a = f.add (std::make_unique<AddNode> (1.0f));
    auto* b = f.add (std::make_unique<AddNode> (1.0f));
    auto* c = f.add (std::make_unique<AddNode> (1.0f));
    // Never added to the chain, so a connection to it must be refused although the node itself is
    // valid.
    AddNode stranger;
    auto& in = f.chain.getInputNode();
    auto& out = f.chain.getOutputNode();

    ASSERT_TRUE (f.connect (&in, a));
    ASSERT_TRUE (f.connect (a, b));
    ASSERT_TRUE (f.connect (b, c));
    ASSERT_TRUE (f.connect (c, &out));

    // The flag tells whether the logged reason has to mention a cycle; the other refusals must
    // not, so that the log names the right cause.
    struct Case { const char* what; zbd::ConnectionInfo connection; bool cycle; };
    const Case refused[] = {
        { "closes a -> b -> c -> a", { c, 0, a, 0 }, true },
        { "closes b -> c -> b", { c, 0, b, 0 }, true },
        { "self loop", { b, 0, b, 0 }, true },
        { "into the input node", { a, 0, &in, 0 }, false },
        { "out of the output node", { &out, 0, a, 0 }, false },
        { "missing target port", { a, 0, c, 1 }, false },
        { "node outside the graph", { a, 0, &stranger, 0 }, false },
        { "no target", { a, 0, nullptr, 0 }, false },
    };
    for (auto& r : refused)
    {
        // Emptied before each attempt, so that exactly one message per refusal can be checked.
        log.messages.clear();
        EXPECT_FALSE (f.chain.addConnection (r.connection)) << r.what;
        ASSERT_EQ (log.messages.size(), 1) << r.what;
        EXPECT_EQ (log.messages[0].contains ("cycle"), r.cycle) << r.what << ": " << log.messages[0];
    }

    // A parallel path is no cycle; the graph stays usable.
    EXPECT_TRUE (f.connect (a, c));
    auto buffer = constantBlock (0.0f);
    f.process (buffer);
    EXPECT_GT (buffer.getSample (0, 0), 0.0f);
}

// Each doubled connection doubles the runs of everything after it: a short chain of them in a
// preset would keep the audio thread in one block for ever.
TEST (EffectsChain, ConnectionsThatMultiplyANodesRunsPastTheBoundAreRefused)
{
    LogCapture log;
    ChainFixture f;
    std::vector<AddNode*> nodes;
    zbd::EffectBase* previous = &f.chain.getInputNode();
    // Follows the runs per block by hand. The first four nodes take a double connection, giving 2,
    // 4, 8 and 16 runs; for the fifth and sixth the second wire would mean 32, so it is refused
    // and they stay at 16.
    int expectedRuns = 1;
    for (int i = 0; i < 6; ++i)
    {
        auto* node = static_cast<AddNode*> (f.add (std::make_unique<AddNode> (0.0f)));
        // The first wire keeps the number of runs of the node before it, so it must be accepted
        // even when that number is already at the bound.
        ASSERT_TRUE (f.connect (previous, node));
        const bool doubled = f.connect (previous, node);
        EXPECT_EQ (doubled, expectedRuns * 2 <= 16) << "node " << i;
        expectedRuns *= doubled ? 2 : 1;
        nodes.push_back (node);
        previous = node;
    }
    // The way to the output is wired only now, so the refusals above cannot depend on whether the
    // nodes already led to it.
    ASSERT_TRUE (f.connect (previous, &f.chain.getOutputNode()));
    EXPECT_TRUE (log.messages.joinIntoString ("\n").contains ("too often"));

    auto buffer = constantBlock (0.0f);
    f.process (buffer);
    EXPECT_EQ (nodes.front()->runs, 2);
    EXPECT_EQ (nodes.back()->runs, 16);
}

TEST (EffectsChain, AddingAndRemovingNodes)
{
    ChainFixture f;
    juce::Array<zbd::EffectBase*> added, removed;
    // The signals report raw pointers in the order of the calls; the scoped connections end before
    // the arrays they write to are destroyed.
    kvb::ScopedConnection onAdd = f.chain.effectAdded.connect ([&] (zbd::EffectBase* n) { added.add (n); });
    kvb::ScopedConnection onRemove = f.chain.effectRemoved.connect ([&] (zbd::EffectBase* n) { removed.add (n); });

    auto* first = f.add (std::make_unique<AddNode>());
    auto* second = f.add (std::make_unique<AddNode>());
    // The last argument gives this node another type UID, so its numbering starts at 0 beside the
    // two default nodes.
    auto* other = f.add (std::make_unique<AddNode> (1.0f, AddNode::PortTypes { PortType::Audio },
                                                    AddNode::PortTypes { PortType::Audio }, 0, "TEST-OTHER"));
    EXPECT_EQ (first->getInstanceNumber(), 0);
    EXPECT_EQ (second->getInstanceNumber(), 1);
    EXPECT_EQ (other->getInstanceNumber(), 0) << "counted per type UID";
    EXPECT_EQ (added, (juce::Array<zbd::EffectBase*> { first, second, other }));
    EXPECT_EQ (static_cast<AddNode*> (first)->preparedBlock, 64);

    f.connect (&f.chain.getInputNode(), first);
    f.connect (first, second);
    f.connect (second, &f.chain.getOutputNode());

    // Takes over ownership from the chain, so the removed node stays alive and can be examined and
    // added again below.
    std::unique_ptr<zbd::EffectBase> holder;
    f.chain.removeEffect (first, holder);
    EXPECT_EQ (holder.get(), first);
    EXPECT_EQ (removed, (juce::Array<zbd::EffectBase*> { first }));
    EXPECT_EQ (first->getInstanceNumber(), -1);
    EXPECT_EQ (first->getConnections (0).size(), 0);
    EXPECT_EQ (f.chain.getInputNode().getConnections (0).size(), 0) << "no connection leads to a removed node";
    EXPECT_EQ (second->getNumIncomingConnections(), 0);
    // A node outside the graph gives up its input buffers as well as its number and its wires.
    EXPECT_EQ (first->getInputBuffer (0).getNumSamples(), 0);

    auto* third = f.add (std::make_unique<AddNode>());
    EXPECT_EQ (third->getInstanceNumber(), 0) << "the smallest free number";

    // Back into the graph (as an undo would): it gets a fresh number again.
    f.chain.addEffect (std::move (holder));
    // Number 0 went to the third node and 1 still belongs to the second, so the returning node
    // gets 2 and not its old number. It also goes to the end of the list, not back to its old
    // place.
    EXPECT_EQ (first->getInstanceNumber(), 2);
    EXPECT_EQ (f.chain.getEffects().getLast(), first);
}

TEST (EffectsChain, NodeParameterChangesMarkThePresetDirty)
{
    ChainFixture f;
    f.presets = std::make_unique<kvb::PresetManager> (f.main.tree);
    // Counts notifications, to tell a change of the dirty state from a parameter change that
    // leaves it as it was.
    struct Counter : kvb::PresetManager::Listener
    {
        void presetDirtyStateChanged() override { ++calls; }
        int calls = 0;
    } counter;
    f.presets->addListener (&counter);

    auto* node = f.add (std::make_unique<AddNode>());
    auto* onOff = node->getParameters().getParameter ("on_off");

    onOff->setValueNotifyingHost (0.0f); // message thread: at once
    EXPECT_TRUE (f.presets->isDirty());
    EXPECT_EQ (counter.calls, 1);
    onOff->setValueNotifyingHost (1.0f);
    EXPECT_EQ (counter.calls, 1) << "already dirty";

    f.presets->setDirty (false);
    counter.calls = 0;
    // While this thread waits in join() no message loop runs, so the posted change cannot have
    // been handled when the flag is checked next. Only the pump after that delivers it.
    std::thread automation ([onOff] { onOff->setValueNotifyingHost (0.0f); });
    automation.join();
    EXPECT_FALSE (f.presets->isDirty()) << "posted, not run on the host's thread";
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return f.presets->isDirty(); }));
    EXPECT_EQ (counter.calls, 1);

    // The listener is a local declared after the fixture and is destroyed first, so it has to be
    // taken off the preset manager here.
    f.presets->removeListener (&counter);
}

// A host may run the plug-in on a pool of audio threads, so a block may come on a thread that
// never ran it before. What the audio thread hands to the message thread there (automation of a
// node marks the preset dirty, an oversampling change reports the latency) allocates nothing,
// however many hand-offs come before the message thread runs.
TEST (EffectsChain, AudioThreadHandOffsAllocateNothingOnAThreadNewToThePlugIn)
{
    ChainFixture f;
    // Room is reserved in advance, so that noting a latency need not enlarge the array while
    // allocations are being counted.
    f.latencies.ensureStorageAllocated (64);
    f.presets = std::make_unique<kvb::PresetManager> (f.main.tree);
    auto* node = f.add (std::make_unique<AddNode>());
    ASSERT_TRUE (f.connect (&f.chain.getInputNode(), node));
    ASSERT_TRUE (f.connect (node, &f.chain.getOutputNode()));
    auto* onOff = node->getParameters().getParameter ("on_off");
    auto* factor = f.main.tree.getParameter (osFactor);

    for (int round = 0; round < 3; ++round)
    {
        f.presets->setDirty (false);
        f.latencies.clear();
        std::size_t allocations = 0;
        // Each round starts a new thread, so set-up that is done once per thread would be counted
        // every time. The message thread waits in join() meanwhile, so the hand-offs of all 300
        // blocks pile up unserved.
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> block (2, 64);
            juce::MidiBuffer midi;
            // Created after the buffers, so that their own memory is not counted.
            const kztest::AllocationCounter counter;
            for (int i = 0; i < 300; ++i)
            {
                // As a host's wrapper applies automation inside its process call.
                onOff->setValueNotifyingHost (i % 2 == 0 ? 0.0f : 1.0f);
                // Each factor holds for a few blocks: a switch waits for its fade-out.
                factor->setValueNotifyingHost (factor->convertTo0to1 ((float) ((i / 20) % 3)));
                // The 300 blocks go through factor indices 0, 1 and 2 five times, 20 blocks at a
                // time: i = 0 to 19 gives 0, 20 to 39 gives 1, 40 to 59 gives 2, and 60 starts
                // again at 0.
                block.clear();
                f.chain.process (block, midi);
            }
            allocations = counter.count();
        });
        audio.join();

        EXPECT_EQ (allocations, 0u) << "round " << round;
        // Allocating nothing must not mean losing the message: once the loop runs, both the dirty
        // flag and a latency report have to arrive.
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return f.presets->isDirty() && ! f.latencies.isEmpty(); }, 20000))
            << "round " << round;
    }
}

TEST (EffectsChain, NoAllocationWhileProcessingAtAnySetting)
{
    for (int blockSize : { 32, 512 })
    {
        ChainFixture f (blockSize);
        f.latencies.ensureStorageAllocated (64);
        auto& in = f.chain.getInputNode();
        auto* a = f.add (std::make_unique<AddNode> (0.1f));
        auto* b = f.add (std::make_unique<AddNode> (0.1f));
        auto* c = f.add (std::make_unique<AddNode> (0.1f));
        // Joins branches of unequal length, one through two nodes and one through a single node,
        // so buffers are also held back while the other branch is still running.
        auto* sum = f.add (std::make_unique<AddNode> (0.0f, AddNode::PortTypes { PortType::Audio, PortType::Audio }));
        f.connect (&in, a);
        f.connect (&in, b);
        f.connect (a, c);
        f.connect (c, sum, 0);
        f.connect (b, sum, 1);
        f.connect (sum, &f.chain.getOutputNode());
        f.main.set (dryWet, 0.5f);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        f.chain.process (buffer, midi); // per-thread set-up of the first call

        for (int mode = 0; mode < 2; ++mode)
        {
            // Goes up through all five factors and then down again, since memory that is enough
            // for a rise must also serve the way back.
            for (int factor : { 0, 1, 2, 3, 4, 2, 0 })
            {
                for (int inputMode : { 0, 3 })
                {
                    f.main.setIndex (osMode, mode);
                    f.main.setIndex (osFactor, factor);
                    f.main.setIndex (inMode, inputMode);
                    // Starts after the parameters are set: what setting them allocates on this
                    // thread is not part of processing, but the switch made inside the next block
                    // is.
                    kztest::AllocationCounter counter;
                    for (int i = 0; i < 3; ++i) // the first block is the one right after the change
                    {
                        buffer.clear();
                        buffer.setSample (0, 0, 0.5f);
                        f.chain.process (buffer, midi);
                    }
                    EXPECT_EQ (counter.count(), 0u) << "block " << blockSize << " mode " << mode << " factor " << factor;
                }
            }
        }
    }
}

TEST (EffectsChain, LongerBlocksThanPreparedAreProcessedInPieces)
{
    // The 200 samples below do not fit the prepared 64 and have to be split, for example into
    // three pieces of 64 and one of 8.
    ChainFixture f (64);
    // Fully dry, so the output is the input delayed by the reported latency, which makes every
    // sample predictable.
    f.main.set (dryWet, 0.0f);
    f.main.setIndex (osFactor, 2);
    // Preparing again puts the new factor into effect before any audio, so the latency read next
    // belongs to it.
    f.chain.prepare (48000.0, 64);
    const auto latency = f.latencies.getLast();

    juce::AudioBuffer<float> buffer (2, 200);
    // A rising ramp without zeros shows a gap, a repeat or a shift at the seams between pieces.
    // With a latency of n, samples 0 to n - 1 are silent and sample n holds 1.
    for (int i = 0; i < 200; ++i)
        buffer.setSample (0, i, (float) (i + 1));
    f.process (buffer);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (buffer.getSample (0, i), i < latency ? 0.0f : (float) (i + 1 - latency)) << i;
}

namespace
{
/** Lets a block run, with another oversampling factor, while it is being prepared outside
    the graph: what the audio thread may do while a node is being added. */
struct FactorSwitchingNode : AddNode
{
    FactorSwitchingNode (ChainFixture& fixtureToUse, int factorIndexToSet) : fixture (fixtureToUse), factorIndex (factorIndexToSet) {}

    void prepare (double rate, int block) override
    {
        AddNode::prepare (rate, block);
        if (rate != fixture.chain.getSampleRate() || fixture.chain.contains (this)) // the base-rate prepare only
            return;
        // Taken and reset in one step before the block runs, so a later or nested prepare call
        // finds -1 and does not start another block.
        const auto index = std::exchange (factorIndex, -1);
        if (index < 0)
            return;
        fixture.main.setIndex (osFactor, index);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        // This block makes the chain switch its factor while the node is not yet in the graph, so
        // the switch cannot reach it. The chain has to notice the change and prepare the node
        // again before it is used.
        fixture.process (buffer);
    }

    ChainFixture& fixture;
    int factorIndex;
};
} // namespace

TEST (EffectsChain, ANodeAddedWhileTheFactorChangesRunsAtTheNewRate)
{
    ChainFixture f (64);
    auto* node = static_cast<AddNode*> (f.add (std::make_unique<FactorSwitchingNode> (f, 2)));
    // Confirms that the switch really took place during the add; otherwise the two checks that
    // follow would not test the race.
    ASSERT_EQ (f.chain.getStage().getOversamplingFactor(), 4);
    EXPECT_EQ (node->preparedRate, 4 * 48000.0);
    EXPECT_EQ (node->preparedBlock, 4 * 64);
}
