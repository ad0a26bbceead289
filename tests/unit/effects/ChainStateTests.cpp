/*
 * Tests how a chain is written to XML and rebuilt from it, either directly or through a restore
 * posted to the message loop. Helpers build saved states by hand and list the live graph's
 * connections as text, so a test can feed in a damaged or partial state and compare the graph that
 * results. A posted restore needs the message loop to run, and a worker thread waits for it
 * through a shared waiter. The last test compares nodes built ahead of a restore with those the
 * restore builds itself, by their sound and by counting allocations.
 */
#include <gtest/gtest.h>
#include <thread>
#include "support/ChainFixture.h"
#include "support/LogCapture.h"
#include "support/MessagePump.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectRegistry.h"
#include "effects/MuffClipper.h"
#include "support/AllocationCounter.h"
#include "support/EffectTestUtils.h"
#include "effects/TubeScreamer.h"

using kztest::ChainFixture;
using kztest::LogCapture;

namespace
{
const juce::String knownUid = zbd::TubeScreamer::uid;
const juce::String inputUid = zbd::InputProcessor::uid;
const juce::String outputUid = zbd::OutputProcessor::uid;

/** One stored node: its UID, its stored "inst" (none when negative) and its port-0
    connections as (target index, target port) pairs; -1 targets the output node. */
struct StoredNode
{
    juce::String uid;
    int inst = -1;
    std::vector<std::pair<int, int>> port0 {};
    juce::String name = {};
};

// Writes the effects first, then the input node, then the output node. A target index is a
// position in the effects list, so the pair { 2, 0 } means port 0 of the third effect.
std::unique_ptr<juce::XmlElement> chainState (const std::vector<StoredNode>& effects, std::vector<std::pair<int, int>> inputPort0)
{
    auto root = std::make_unique<juce::XmlElement> ("effect_chain");
    auto add = [&root] (const StoredNode& n)
    {
        auto* e = root->createNewChildElement ("effect");
        e->setAttribute ("uid", n.uid);
        // A negative number leaves the attribute out altogether, which is how a test gets a state
        // without instance numbers.
        if (n.inst >= 0)
            e->setAttribute ("inst", n.inst);
        e->setAttribute ("name", n.name);
        e->createNewChildElement ("Parameters");
        if (! n.port0.empty())
        {
            auto* port = e->createNewChildElement ("port_0");
            for (size_t k = 0; k < n.port0.size(); ++k)
            {
                // Each connection is two attributes sharing a number: { -1, 0 } as the first entry
                // becomes connection_0 = -1 and connection_end_0 = 0.
                port->setAttribute ("connection_" + juce::String ((int) k), n.port0[k].first);
                port->setAttribute ("connection_end_" + juce::String ((int) k), n.port0[k].second);
            }
        }
    };
    for (auto& n : effects)
        add (n);
    add ({ inputUid, 0, std::move (inputPort0) });
    add ({ outputUid, 0, {} });
    return root;
}

/** Every outgoing connection of the graph as text, "in>0", "0>out", "0>1" (node indices). */
juce::StringArray wiring (zbd::EffectsChain& chain)
{
    auto nameOf = [&chain] (const zbd::EffectBase* n)
    {
        if (n == &chain.getInputNode()) return juce::String ("in");
        if (n == &chain.getOutputNode()) return juce::String ("out");
        return juce::String (chain.getEffects().indexOf (n));
    };
    juce::StringArray result;
    auto collect = [&] (zbd::EffectBase& n)
    {
        for (int port = 0; port < n.getNumOutputPorts(); ++port)
            for (auto& c : n.getConnections (port))
                result.add (nameOf (c.source) + ">" + nameOf (c.target));
    };
    // Input first, then the effects in array order: the tests compare the whole list, so this
    // order is part of what they expect.
    collect (chain.getInputNode());
    for (auto* n : chain.getEffects())
        collect (*n);
    return result;
}

/** Moves every parameter of a node away from its default. */
void setNonDefaultValues (zbd::EffectBase& node, float seed)
{
    // The cast picks AudioProcessor's own parameter list; EffectBase has a getParameters of its
    // own, which gives access by ID instead.
    for (auto* p : static_cast<juce::AudioProcessor&> (node).getParameters())
    {
        const auto def = p->getDefaultValue();
        // Values are normalised, and fmod wraps them back below 1: a default of 0.8 with seed 0.05
        // gives 1.22 and so 0.22. Switches are flipped instead, since a value between their two
        // ends could round to the default.
        auto value = std::fmod (def + 0.37f + seed, 1.0f);
        if (p->getNumSteps() <= 2 || p->isBoolean())
            value = def > 0.5f ? 0.0f : 1.0f;
        p->setValueNotifyingHost (value);
    }
}

const cmn::VersionNumber version { 1, 0, 0 };
} // namespace

TEST (ChainState, EveryRegisteredTypeRoundTripsThroughTheStateXml)
{
    ChainFixture original;
    zbd::EffectBase* previous = &original.chain.getInputNode();
    float seed = 0.0f;
    for (auto& [uid, descriptor] : zbd::EffectRegistry::getInstance().getDescriptors())
    {
        auto* node = original.add (descriptor.factory (&original.main.undo));
        setNonDefaultValues (*node, seed += 0.05f);
        node->setPosition ({ seed, 1.0f - seed });
        ASSERT_TRUE (original.connect (previous, node));
        previous = node;
    }
    ASSERT_TRUE (original.connect (previous, &original.chain.getOutputNode()));
    original.chain.getEffects().getFirst()->setForwardingSlotIndex (3);
    original.chain.getInputNode().setPosition ({ 0.25f, 0.5f });

    // Written, restored and written again: the two texts are equal only if every stored value
    // survives the trip, in the same order.
    const auto written = original.chain.createStateXml (false);
    ChainFixture copy;
    EXPECT_TRUE (copy.chain.restoreState (&copy.main.undo, *written, version, false));
    const auto rewritten = copy.chain.createStateXml (false);
    EXPECT_EQ (written->toString(), rewritten->toString());
    EXPECT_EQ (copy.chain.getEffects().getFirst()->getForwardingSlotIndex(), 3);

    // The preset form leaves out the forwarding slot, so nodes restored from it have -1, although
    // the original's first node has 3. The wiring must be kept all the same.
    const auto presetForm = original.chain.createStateXml (true);
    EXPECT_FALSE (presetForm->toString().contains ("forwarding_params_slot_index"));
    ChainFixture fromPreset;
    EXPECT_TRUE (fromPreset.chain.restoreState (&fromPreset.main.undo, *presetForm, version, false));
    for (auto* n : fromPreset.chain.getEffects())
        EXPECT_EQ (n->getForwardingSlotIndex(), -1);
    EXPECT_EQ (wiring (fromPreset.chain), wiring (original.chain));
}

TEST (ChainState, WritesNodesInArrayOrderThenTheFixedNodes)
{
    ChainFixture f;
    f.chain.restoreState (&f.main.undo, *chainState ({ { knownUid, 0, { { -1, 0 } } } }, { { 0, 0 } }), version, false);
    const auto xml = f.chain.createStateXml (false);
    ASSERT_EQ (xml->getNumChildElements(), 3);
    auto* a = xml->getChildElement (0);
    EXPECT_EQ (a->getAttributeName (0), "uid");
    EXPECT_EQ (a->getAttributeName (1), "inst");
    EXPECT_EQ (a->getAttributeName (2), "name");
    EXPECT_EQ (a->getFirstChildElement()->getTagName(), "Parameters");
    EXPECT_EQ (a->getChildByName ("port_0")->getIntAttribute ("connection_0"), -1);
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("uid"), inputUid);
    EXPECT_EQ (xml->getChildElement (1)->getChildByName ("port_0")->getIntAttribute ("connection_0"), 0);
    EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("uid"), outputUid);
    EXPECT_EQ (xml->getChildElement (2)->getChildByName ("port_0"), nullptr);
}

TEST (ChainState, SkippedElementsDoNotShiftTheLaterNodes)
{
    ChainFixture f;
    LogCapture log;
    // Saved: in -> 0 -> {1 (unknown), 2}; 2 -> {3 (no uid), 4}; 4 -> out.
    const auto state = chainState ({ { knownUid, 0, { { 1, 0 }, { 2, 0 } } },
                                     { "NOT-A-REGISTERED-UID", 0, { { 2, 0 } }, "Mystery" },
                                     { knownUid, 1, { { 3, 0 }, { 4, 0 } } },
                                     { "", 0, { { -1, 0 } } },
                                     { knownUid, 2, { { -1, 0 } } } },
                                   { { 0, 0 } });
    EXPECT_TRUE (f.chain.restoreState (&f.main.undo, *state, version, false));

    // Saved elements 0, 2 and 4 survive as live nodes 0, 1 and 2, so the saved link from 0 to 2
    // must read 0>1 and the one from 2 to 4 must read 1>2. Taking saved positions for live indices
    // would send them to the wrong targets.
    ASSERT_EQ (f.chain.getEffects().size(), 3);
    EXPECT_EQ (f.chain.getEffects()[1]->getInstanceNumber(), 1);
    EXPECT_EQ (wiring (f.chain), juce::StringArray ({ "in>0", "0>1", "1>2", "2>out" }))
        << wiring (f.chain).joinIntoString (" ");
    EXPECT_TRUE (log.contains ("unable to create the processor: Mystery!"));
    EXPECT_TRUE (log.contains ("Dropped a connection to effect 1"));
    EXPECT_TRUE (log.contains ("Dropped a connection to effect 3"));
}

TEST (ChainState, InvalidConnectionsAreSkippedAndCyclesRefused)
{
    ChainFixture f;
    LogCapture log;
    // Node 0 to itself, to a port node 1 lacks, and on to node 1; node 1 back to node 0 (a cycle).
    const auto state = chainState ({ { knownUid, 0, { { 0, 0 }, { 1, 5 }, { 1, -1 }, { 1, 0 } } },
                                     { knownUid, 1, { { 0, 0 }, { -1, 0 } } } },
                                   { { 0, 0 }, { 7, 0 } });
    // Three of the eight saved connections hold. Effect 7 does not exist, ports 5 and -1 are out
    // of range, a node cannot feed itself, and 1 to 0 is refused because 0 to 1 is kept.
    f.chain.restoreState (&f.main.undo, *state, version, false);
    EXPECT_EQ (wiring (f.chain), juce::StringArray ({ "in>0", "0>1", "1>out" })) << wiring (f.chain).joinIntoString (" ");
    EXPECT_TRUE (log.contains ("cycle"));
}

TEST (ChainState, OnlyAnEffectChainElementIsValid)
{
    ChainFixture f;
    LogCapture log;
    juce::XmlElement preset ("Preset");
    EXPECT_FALSE (f.chain.isValidState (&preset));
    EXPECT_TRUE (log.messages.contains ("State contains invalid state tag: Preset, expected: effect_chain"));
    EXPECT_FALSE (f.chain.isValidState (nullptr));
    EXPECT_TRUE (log.messages.contains ("Invalid effects chain state!"));
    // An empty element with the right tag is enough: nothing inside it is needed for a state to be
    // valid.
    juce::XmlElement chain ("effect_chain");
    EXPECT_TRUE (f.chain.isValidState (&chain));
    EXPECT_FALSE (f.chain.setState (&f.main.undo, nullptr, version, true, nullptr, nullptr));
}

TEST (ChainState, MissingInstanceNumbersAreGivenFreshOnes)
{
    ChainFixture f;
    // The first two nodes carry no number and get 0 and 1; the stored 5 is kept as it is.
    f.chain.restoreState (&f.main.undo, *chainState ({ { knownUid }, { knownUid }, { knownUid, 5 } }, {}), version, false);
    ASSERT_EQ (f.chain.getEffects().size(), 3);
    EXPECT_EQ (f.chain.getEffects()[0]->getInstanceNumber(), 0);
    EXPECT_EQ (f.chain.getEffects()[1]->getInstanceNumber(), 1);
    EXPECT_EQ (f.chain.getEffects()[2]->getInstanceNumber(), 5);
}

TEST (ChainState, KeepingTheTransactionLeavesTheFixedNodesSwitchesAlone)
{
    ChainFixture f;
    auto state = chainState ({}, { { -1, 0 } });
    // With no effects in the list the input node is child 0, and its first child is Parameters,
    // which chainState writes ahead of the ports.
    auto* inputState = state->getChildElement (0)->getFirstChildElement();
    inputState->setAttribute ("x_pos", 0.75);
    auto* onOff = inputState->createNewChildElement ("PARAM");
    onOff->setAttribute ("id", "on_off");
    onOff->setAttribute ("value", 0.0);

    // With true as the last argument the position is restored but the stored on_off of 0 is
    // ignored, so the switch stays at 1. The second call passes false and applies it.
    f.chain.restoreState (&f.main.undo, *state, version, true);
    EXPECT_FLOAT_EQ (f.chain.getInputNode().getPosition().x, 0.75f);
    EXPECT_EQ (f.chain.getInputNode().getParameters().getRawParameterValue ("on_off")->load(), 1.0f);

    f.chain.restoreState (&f.main.undo, *state, version, false);
    EXPECT_EQ (f.chain.getInputNode().getParameters().getRawParameterValue ("on_off")->load(), 0.0f);
}

TEST (ChainState, RestorePostedFromAWorkerThreadSignalsItsWaiter)
{
    ChainFixture f;
    const auto state = chainState ({ { knownUid, 0, { { -1, 0 } } } }, { { 0, 0 } });
    auto waiter = std::make_shared<zbd::EffectsChain::RestoreWaiter>();
    std::atomic<bool> posted { false }, signalled { false }, finished { false };

    std::thread worker ([&]
    {
        posted = f.chain.setState (&f.main.undo, state.get(), version, false, nullptr, waiter);
        signalled = waiter->waitFor (kztest::waitTimeoutMs);
        finished = true;
    });
    // The restore runs on this thread's message loop. Joining first would block the loop and leave
    // the worker waiting until its timeout.
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return finished.load(); }));
    worker.join();

    EXPECT_TRUE (posted);
    EXPECT_TRUE (signalled);
    EXPECT_EQ (wiring (f.chain), juce::StringArray ({ "in>0", "0>out" }));
    EXPECT_EQ (f.main.undo.getNumActionsInCurrentTransaction(), 3) << "a posted restore is a transaction of its own";
}

// The chain's deferred work ends (its owner goes) while a worker waits for a restore it
// posted: the restore is dropped unrun, and the worker is released at once, not at its timeout.
TEST (ChainState, AWorkerWaitingForAPostedRestoreIsReleasedWhenTheRestoreIsDropped)
{
    ChainFixture f;
    const auto state = chainState ({ { knownUid, 0, { { -1, 0 } } } }, { { 0, 0 } });
    auto waiter = std::make_shared<zbd::EffectsChain::RestoreWaiter>();
    std::atomic<bool> posted { false }, signalled { false }, finished { false };

    // Not a message is served until the worker waits: the restore stays queued.
    std::thread worker ([&]
    {
        posted = f.chain.setState (&f.main.undo, state.get(), version, false, nullptr, waiter);
        // Three times the usual timeout, so that the worker's own limit is not what ends the wait
        // soon after the cancel.
        signalled = waiter->waitFor (3 * kztest::waitTimeoutMs);
        finished = true;
    });
    ASSERT_TRUE (kztest::spinUntil ([&] { return posted.load(); }));
    f.chain.cancelPendingWork();
    EXPECT_TRUE (kztest::spinUntil ([&] { return finished.load(); })) << "the worker still waits for a dropped restore";
    worker.join();

    // Signalled means the wait is over, not that the state was restored; the empty effects list
    // shows that nothing ran.
    EXPECT_TRUE (signalled);
    EXPECT_TRUE (f.chain.getEffects().isEmpty()) << "the dropped restore ran";
    // Runs the loop at last, to catch a restore that was still queued after the cancel.
    kztest::runMessageLoopPastTimers (10);
    EXPECT_TRUE (f.chain.getEffects().isEmpty()) << "the dropped restore ran";
}

TEST (ChainState, ARestoreTheUndoManagerCannotRecordStopsInsteadOfSpinning)
{
    ChainFixture f;
    f.chain.restoreState (&f.main.undo, *chainState ({ { knownUid, 0, { { -1, 0 } } } }, { { 0, 0 } }), version, false);

    // An action whose undo restores the graph on the same undo manager, which is then busy.
    struct RestoreOnUndo : juce::UndoableAction
    {
        RestoreOnUndo (ChainFixture& fixture, const juce::XmlElement& s) : f (fixture), state (s) {}
        bool perform() override { return true; }
        bool undo() override
        {
            // The undo manager refuses new actions while it is undoing, so the restore cannot
            // carry out the removal of the old node through it.
            result = f.chain.restoreState (&f.main.undo, state, version, true);
            // Success must be reported: UndoManager clears its history after a failed undo, which
            // would delete this action before the test reads result.
            return true;
        }
        ChainFixture& f;
        const juce::XmlElement& state;
        // Starts as true, so the later check also proves that undo ran.
        bool result = true;
    };
    const auto empty = chainState ({}, {});
    // The undo manager owns the action once it is performed; the raw pointer is kept only to read
    // result.
    auto* action = new RestoreOnUndo (f, *empty);
    // A transaction of its own, so that undo reverts this action alone and leaves the first
    // restore in place.
    f.main.undo.beginNewTransaction();
    f.main.undo.perform (action);
    LogCapture log;
    f.main.undo.undo();

    EXPECT_FALSE (action->result);
    EXPECT_EQ (f.chain.getEffects().size(), 1) << "the node it could not remove stays";
    EXPECT_TRUE (log.contains ("Unable to remove the effects"));
}

//==============================================================================
namespace
{
/** A fuzz pedal whose knobs move the circuit its prepare settles, as a chain state. */
std::unique_ptr<juce::XmlElement> fuzzPedalState (float smoothing)
{
    // This chain serves only to write the XML, so callers can ask for states that differ in
    // smoothing alone.
    ChainFixture f;
    auto* drive = f.add (std::make_unique<zbd::BigMuffDrive> (&f.main.undo));
    auto* clipper = f.add (std::make_unique<zbd::MuffClipper> (&f.main.undo));
    kztest::setParameter (*drive, zbd::BigMuffDrive::smoothingId, smoothing);
    kztest::setParameter (*drive, zbd::BigMuffDrive::numStagesId, 2.0f);
    kztest::setParameter (*clipper, zbd::MuffClipper::clip1Id, 0.3f);
    f.connect (&f.chain.getInputNode(), drive);
    f.connect (drive, clipper);
    f.connect (clipper, &f.chain.getOutputNode());
    return f.chain.createStateXml (false);
}

std::vector<float> playPhrase (ChainFixture& f, int blockSize)
{
    const auto phrase = kztest::sine (196.0, 48000.0, 0.5, 9600);
    std::vector<float> out;
    juce::AudioBuffer<float> block (2, blockSize);
    // Plays whole blocks only and drops a remainder shorter than blockSize. Both channels get the
    // same input, and only the output of channel 0 is returned.
    for (size_t start = 0; start + (size_t) blockSize <= phrase.size(); start += (size_t) blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, phrase.data() + start, blockSize);
        f.process (block);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }
    return out;
}
} // namespace

// A state call builds and prepares the nodes its restores will add before the sound has faded
// out for them, and the restore then only takes them in: the pedal sounds sample for sample as
// one the restore built itself, also when the host prepared again in between (the nodes are
// prepared again) or the nodes were built for other knob settings (they are not taken).
TEST (ChainState, NodesBuiltAheadOfARestoreSoundAsTheRestoreWouldHaveBuiltThem)
{
    // expected says how the nodes should come about. takenReady and builtAnew are also checked by
    // allocation counts, preparedAgain by wiring and sound alone.
    struct Case
    {
        const char* what;
        float aheadSmoothing;
        bool hostPreparesAgain, dropped;
        enum { takenReady, preparedAgain, builtAnew } expected;
    };
    const Case cases[] = {
        { "built ahead", 0.8f, false, false, Case::takenReady },
        { "built ahead, then prepared again by the host at another rate", 0.8f, true, false, Case::preparedAgain },
        { "built ahead for other knob settings", -0.6f, false, false, Case::builtAnew },
        { "built ahead and dropped before the restore", 0.8f, false, true, Case::builtAnew },
    };
    const auto state = fuzzPedalState (0.8f);

    for (const auto& c : cases)
    {
        const auto blockSize = 64;
        const auto rateAgain = 96000.0;

        // The reference has to be prepared at the same rate as the chain under test, or the two
        // could not match sample for sample.
        ChainFixture reference;
        if (c.hostPreparesAgain)
            reference.chain.prepare (rateAgain, blockSize);
        std::size_t referenceAllocations = 0;
        {
            kztest::AllocationCounter counter;
            ASSERT_TRUE (reference.chain.restoreState (&reference.main.undo, *state, version, false)) << c.what;
            referenceAllocations = counter.count();
        }

        ChainFixture ahead;
        // Built outside the counter below, so that only the restore's own allocations are
        // compared.
        ahead.chain.prepareRestoreAhead (*fuzzPedalState (c.aheadSmoothing), version);
        // Has to come after the build: the nodes are already waiting when the rate changes and
        // must be prepared for the new one.
        if (c.hostPreparesAgain)
            ahead.chain.prepare (rateAgain, blockSize);
        if (c.dropped)
            ahead.chain.dropPreparedAhead();
        std::size_t aheadAllocations = 0;
        {
            kztest::AllocationCounter counter;
            ASSERT_TRUE (ahead.chain.restoreState (&ahead.main.undo, *state, version, false)) << c.what;
            aheadAllocations = counter.count();
        }
        // Lets go of nodes the restore did not take, such as those built for a smoothing of -0.6,
        // before either chain plays.
        ahead.chain.dropPreparedAhead();

        EXPECT_EQ (wiring (ahead.chain), wiring (reference.chain)) << c.what;
        ASSERT_EQ (playPhrase (ahead, blockSize), playPhrase (reference, blockSize)) << c.what << ": differs from the restore's own nodes";
        // A restore that takes the nodes in ready neither creates nor prepares them.
        if (c.expected == Case::takenReady)
        {
            // Taking ready nodes must cost less than half: against 1000 allocations in the
            // reference, at most 499 pass. Building anew, checked below, must cost at least half,
            // so there 500 passes.
            EXPECT_LT (aheadAllocations * 2, referenceAllocations) << c.what << ": the restore built its nodes itself";
        }
        if (c.expected == Case::builtAnew)
        {
            EXPECT_GE (aheadAllocations * 2, referenceAllocations) << c.what << ": the restore took nodes built for something else";
        }
    }
}
