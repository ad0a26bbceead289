#include <gtest/gtest.h>
#include "support/ChainFixture.h"
#include "support/TestNodes.h"
#include "effects/AddOrRemoveConnection.h"
#include "effects/AddOrRemoveEffect.h"
#include "effects/TubeScreamer.h"

using kztest::AddNode;
using kztest::ChainFixture;
using zbd::AddOrRemoveConnection;
using zbd::AddOrRemoveEffect;

namespace
{
/** A chain whose preset manager counts its dirty notifications. */
struct EditFixture : ChainFixture, kvb::PresetManager::Listener
{
    EditFixture()
    {
        presets = std::make_unique<kvb::PresetManager> (main.tree);
        presets->addListener (this);
    }
    ~EditFixture() override { presets->removeListener (this); }

    void presetDirtyStateChanged() override { ++dirtyNotices; }

    bool perform (juce::UndoableAction* action) { return main.undo.perform (action); }

    zbd::EffectBase* addUndoable (std::unique_ptr<zbd::EffectBase> node)
    {
        auto* raw = node.get();
        perform (new AddOrRemoveEffect (chain, std::move (node)));
        return raw;
    }

    void connectUndoable (zbd::EffectBase* from, zbd::EffectBase* to)
    {
        perform (new AddOrRemoveConnection (chain, { from, 0, to, 0 }, false));
    }

    int units()
    {
        juce::Array<const juce::UndoableAction*> actions;
        main.undo.getActionsInCurrentTransaction (actions);
        int total = 0;
        for (auto* a : actions)
            total += const_cast<juce::UndoableAction*> (a)->getSizeInUnits();
        return total;
    }

    int dirtyNotices = 0;
};

std::unique_ptr<juce::XmlElement> singleNodeState()
{
    auto xml = juce::parseXML ("<effect_chain>"
                               "<effect uid=\"" + juce::String (zbd::TubeScreamer::uid) + "\" inst=\"0\" name=\"\"><Parameters/><port_0 connection_0=\"-1\" connection_end_0=\"0\"/></effect>"
                               "<effect uid=\"" + juce::String (zbd::InputProcessor::uid) + "\" inst=\"0\" name=\"\"><Parameters/><port_0 connection_0=\"0\" connection_end_0=\"0\"/></effect>"
                               "<effect uid=\"" + juce::String (zbd::OutputProcessor::uid) + "\" inst=\"0\" name=\"\"><Parameters/></effect>"
                               "</effect_chain>");
    return xml;
}
} // namespace

TEST (GraphEdits, RestoringOneNodeOverAnEmptyGraphIsOneTransactionOfThreeActions)
{
    EditFixture f;
    ASSERT_TRUE (f.chain.restoreState (&f.main.undo, *singleNodeState(), {}, false));
    EXPECT_EQ (f.main.undo.getNumActionsInCurrentTransaction(), 3);
    EXPECT_EQ (f.units(), 102);
    EXPECT_TRUE (f.presets->isDirty());

    const auto nodeId = f.chain.getEffects().getFirst()->getNodeId();
    ASSERT_TRUE (f.main.undo.undo());
    EXPECT_TRUE (f.chain.getEffects().isEmpty());
    EXPECT_TRUE (f.chain.getInputNode().getConnections (0).isEmpty());
    EXPECT_FALSE (f.presets->isDirty()) << "undoing the whole transaction makes the preset clean again";

    // The undo history kept the node stowed: redo puts it back rebuilt, as the same node of the
    // graph's edits, wired as before.
    ASSERT_TRUE (f.main.undo.redo());
    ASSERT_EQ (f.chain.getEffects().size(), 1);
    auto* node = f.chain.getEffects().getFirst();
    EXPECT_EQ (node->getNodeId(), nodeId) << "redo puts the same node back";
    EXPECT_EQ (node->getUid(), zbd::TubeScreamer::uid);
    EXPECT_EQ (f.chain.getInputNode().getConnections (0).getFirst().target, node);
    EXPECT_EQ (node->getConnections (0).getFirst().target, &f.chain.getOutputNode());
}

TEST (GraphEdits, RemovingANodeRecordsItsConnectionsAndUndoBringsThemBack)
{
    EditFixture f;
    auto* a = f.addUndoable (std::make_unique<AddNode>());
    auto* b = f.addUndoable (std::make_unique<AddNode>());
    f.connectUndoable (a, b);
    f.connectUndoable (a, &f.chain.getOutputNode());
    f.connectUndoable (&f.chain.getInputNode(), b);
    f.connectUndoable (b, &f.chain.getOutputNode());
    ASSERT_EQ (a->getInstanceNumber(), 0);
    ASSERT_EQ (b->getInstanceNumber(), 1);

    f.main.undo.beginNewTransaction();
    ASSERT_TRUE (f.perform (new AddOrRemoveEffect (f.chain, a)));
    EXPECT_EQ (f.main.undo.getNumActionsInCurrentTransaction(), 3) << "two connection removals and the node removal";
    EXPECT_EQ (f.units(), 102);
    EXPECT_EQ (f.chain.getEffects().size(), 1);
    EXPECT_EQ (a->getInstanceNumber(), -1);

    // While a is out, a new node of its type takes the smallest free number.
    f.main.undo.beginNewTransaction();
    auto* c = f.addUndoable (std::make_unique<AddNode>());
    EXPECT_EQ (c->getInstanceNumber(), 0);
    ASSERT_TRUE (f.main.undo.undo());

    ASSERT_TRUE (f.main.undo.undo());
    ASSERT_EQ (f.chain.getEffects().size(), 2);
    EXPECT_EQ (f.chain.getEffects().getLast(), a) << "an undone removal puts the node back at the end";
    EXPECT_EQ (a->getInstanceNumber(), 0);
    ASSERT_EQ (a->getConnections (0).size(), 2);
    EXPECT_EQ (a->getConnections (0)[0].target, b);
    EXPECT_EQ (a->getConnections (0)[1].target, &f.chain.getOutputNode());

    // A connection into a removed node is recorded too, so undo brings it back as well.
    f.main.undo.beginNewTransaction();
    ASSERT_TRUE (f.perform (new AddOrRemoveEffect (f.chain, b)));
    EXPECT_EQ (f.main.undo.getNumActionsInCurrentTransaction(), 4);
    EXPECT_TRUE (f.chain.getInputNode().getConnections (0).isEmpty());
    ASSERT_TRUE (f.main.undo.undo());
    EXPECT_EQ (f.chain.getInputNode().getConnections (0).getFirst().target, b);
    EXPECT_EQ (a->getConnections (0).size(), 2);
}

TEST (GraphEdits, DirtyFlagFollowsOnlyTheFirstEditOnACleanPreset)
{
    struct Case
    {
        bool dirtyBefore;
        bool dirtyAfterPerform;
        bool dirtyAfterUndo;
        int notices;
    };
    for (auto c : { Case { false, true, false, 2 }, Case { true, true, true, 0 } })
    {
        EditFixture f;
        f.presets->setDirty (c.dirtyBefore);
        f.dirtyNotices = 0;

        f.main.undo.beginNewTransaction();
        auto* a = f.addUndoable (std::make_unique<AddNode>());
        f.connectUndoable (&f.chain.getInputNode(), a);
        EXPECT_EQ (f.presets->isDirty(), c.dirtyAfterPerform) << c.dirtyBefore;
        f.main.undo.undo();
        EXPECT_EQ (f.presets->isDirty(), c.dirtyAfterUndo) << c.dirtyBefore;
        EXPECT_EQ (f.dirtyNotices, c.notices) << c.dirtyBefore;
    }
}

TEST (GraphEdits, RefusedConnectionsAreNotRecorded)
{
    EditFixture f;
    auto* a = f.addUndoable (std::make_unique<AddNode>());
    f.connectUndoable (&f.chain.getInputNode(), a);
    f.main.undo.beginNewTransaction();
    EXPECT_FALSE (f.perform (new AddOrRemoveConnection (f.chain, { a, 0, a, 0 }, false)));
    EXPECT_FALSE (f.perform (new AddOrRemoveConnection (f.chain, { a, 0, &f.chain.getOutputNode(), 0 }, true)))
        << "removing a connection that does not exist";
    EXPECT_EQ (f.main.undo.getNumActionsInCurrentTransaction(), 0);
}

// A preset load that is performed directly records its edits on an undo manager of its own
// and then drops it, freeing the nodes it removed. The processor's undo history must not hold
// anything that refers to them. Run under AddressSanitizer to catch a use after free.
TEST (GraphEdits, UndoAfterADiscardedDirectLoadNeverTouchesItsNodes)
{
    EditFixture f;
    {
        juce::UndoManager scratch;
        f.chain.restoreState (&scratch, *singleNodeState(), {}, true);
    }
    ASSERT_EQ (f.chain.getEffects().size(), 1);
    f.main.undo.clearUndoHistory();

    {
        juce::UndoManager discarded;
        const auto empty = juce::parseXML ("<effect_chain/>");
        f.chain.restoreState (&discarded, *empty, {}, true);
        EXPECT_TRUE (discarded.canUndo());
    } // the removed node goes here

    EXPECT_TRUE (f.chain.getEffects().isEmpty());
    EXPECT_FALSE (f.main.undo.canUndo()) << "nothing of the discarded load is left in the processor's history";
    f.main.undo.undo();
    f.main.undo.redo();
    EXPECT_TRUE (f.chain.getInputNode().getConnections (0).isEmpty());
}

// The processor's history may still hold the edits that built a graph (a state restore, say)
// when a direct load frees those nodes. Undoing those edits must not reach the freed nodes:
// the connection removals ask the graph before touching a source. Run under AddressSanitizer.
TEST (GraphEdits, UndoOfEditsWhoseNodesADirectLoadFreedTouchesNothing)
{
    EditFixture f;
    f.chain.restoreState (&f.main.undo, *singleNodeState(), {}, false);
    ASSERT_EQ (f.chain.getEffects().size(), 1);
    ASSERT_TRUE (f.main.undo.canUndo());

    {
        juce::UndoManager discarded;
        f.chain.restoreState (&discarded, *juce::parseXML ("<effect_chain/>"), {}, true);
    } // the restored node is freed here

    ASSERT_TRUE (f.chain.getEffects().isEmpty());
    f.main.undo.undo();
    f.main.undo.redo();
    EXPECT_TRUE (f.chain.getEffects().isEmpty());
    EXPECT_TRUE (f.chain.getInputNode().getConnections (0).isEmpty());
}

TEST (GraphEdits, EditCallbacksAreUndoableTransactions)
{
    zbd::ChainEditCallbacks callbacks;
    kztest::MainTree main;
    std::unique_ptr<kvb::PresetManager> noPresets;
    zbd::EffectsChain chain (main.tree, noPresets, [] (int) {}, &callbacks);
    ASSERT_EQ (callbacks.undoManager, &main.undo);
    ASSERT_TRUE (callbacks.addEffect && callbacks.replaceEffect && callbacks.insertEffect);

    auto first = std::make_unique<AddNode>();
    auto* a = first.get();
    callbacks.addEffect (std::move (first));
    main.undo.beginNewTransaction();
    main.undo.perform (new AddOrRemoveConnection (chain, { &chain.getInputNode(), 0, &chain.getOutputNode(), 0 }, false));

    auto second = std::make_unique<AddNode>();
    auto* b = second.get();
    callbacks.insertEffect (std::move (second), { &chain.getInputNode(), 0, &chain.getOutputNode(), 0 });
    EXPECT_EQ (chain.getInputNode().getConnections (0).getFirst().target, b);
    EXPECT_EQ (b->getConnections (0).getFirst().target, &chain.getOutputNode());

    auto third = std::make_unique<AddNode>();
    auto* c = third.get();
    a->setPosition ({ 0.5f, 0.5f });
    main.undo.beginNewTransaction();
    main.undo.perform (new AddOrRemoveConnection (chain, { b, 0, a, 0 }, false));
    callbacks.replaceEffect (std::move (third), a);
    EXPECT_FALSE (chain.getEffects().contains (a));
    EXPECT_EQ (c->getPosition(), juce::Point<float> (0.5f, 0.5f));
    EXPECT_EQ (b->getConnections (0).getLast().target, c);

    main.undo.undo();
    EXPECT_TRUE (chain.getEffects().contains (a));
    EXPECT_EQ (b->getConnections (0).getLast().target, a);
}

// A node taken out by a recorded removal is kept stowed, as what rebuilds it; undoing the removal
// puts a rebuilt node in its place. The edits recorded around it reach the rebuilt node: its
// connections come back to it, and an undo step of a value in its parameter tree (as the
// framework's parameter tree records one when it writes a changed value back with an undo
// manager) takes the rebuilt node's value back too, and redoes it.
TEST (GraphEdits, TheEditsAroundAStowedNodeReachTheNodeRebuiltInItsPlace)
{
    EditFixture f;
    auto state = singleNodeState();
    auto* stored = state->getChildElement (0)->getChildByName ("Parameters")->createNewChildElement ("PARAM");
    stored->setAttribute ("id", zbd::TubeScreamer::gainId);
    stored->setAttribute ("value", 0.5);
    ASSERT_TRUE (f.chain.restoreState (&f.main.undo, *state, {}, false));
    ASSERT_EQ (f.chain.getEffects().size(), 1);
    auto* node = f.chain.getEffects().getFirst();
    const auto gainOf = [&f]
    {
        auto* n = f.chain.getEffects().getFirst();
        return n != nullptr ? n->getParameters().getRawParameterValue (zbd::TubeScreamer::gainId)->load() : -1.0f;
    };
    const auto before = gainOf();

    f.main.undo.beginNewTransaction();
    // As the parameter tree writes a changed value back with its undo manager.
    node->getParameters().state.getChildWithProperty ("id", zbd::TubeScreamer::gainId).setProperty ("value", 0.9f, &f.main.undo);
    ASSERT_EQ (f.main.undo.getNumActionsInCurrentTransaction(), 1) << "the tree's write is an undo step";
    const auto turned = gainOf();
    ASSERT_NE (turned, before);

    f.main.undo.beginNewTransaction();
    auto* removal = new AddOrRemoveEffect (f.chain, node);
    ASSERT_TRUE (f.perform (removal));
    ASSERT_TRUE (removal->isStowed()) << "the node is kept as what rebuilds it";
    EXPECT_TRUE (f.chain.getInputNode().getConnections (0).isEmpty());

    struct Step
    {
        const char* what;
        bool undo;
        bool inGraph;
        float gain;
    };
    const Step steps[] = {
        { "undo of the removal", true, true, turned },
        { "undo of the value", true, true, before },
        { "redo of the value", false, true, turned },
        { "redo of the removal", false, false, -1.0f },
        { "undo of the removal again", true, true, turned },
    };
    for (const auto& s : steps)
    {
        ASSERT_TRUE (s.undo ? f.main.undo.undo() : f.main.undo.redo()) << s.what;
        ASSERT_EQ (f.chain.getEffects().size(), s.inGraph ? 1 : 0) << s.what;
        EXPECT_EQ (gainOf(), s.gain) << s.what;
        if (! s.inGraph)
            continue;
        auto* back = f.chain.getEffects().getFirst();
        ASSERT_EQ (f.chain.getInputNode().getConnections (0).size(), 1) << s.what;
        EXPECT_EQ (f.chain.getInputNode().getConnections (0)[0].target, back) << s.what;
        ASSERT_EQ (back->getConnections (0).size(), 1) << s.what;
        EXPECT_EQ (back->getConnections (0)[0].target, &f.chain.getOutputNode()) << s.what;
    }
}
