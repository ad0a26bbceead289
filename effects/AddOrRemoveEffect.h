#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <memory>

namespace zbd
{
class EffectsChain;
class EffectBase;
class StowedNode;

/** Adds a node to the graph or removes one, as an undoable action of 100 units. Whichever
    side does not hold the node in the graph owns it: the action after a removal (and before
    an addition), the graph otherwise. A node the action took out is kept stowed (StowedNode:
    what rebuilds it, not the node) once the change is over, and is rebuilt for its return.
    The first edit on a clean preset marks it dirty, and its undo marks it clean again. */
class AddOrRemoveEffect : public juce::UndoableAction
{
public:
    /** Removes a node that is in the graph. */
    AddOrRemoveEffect (EffectsChain& chain, EffectBase* nodeInChain);
    /** Adds a node; the action takes it. */
    AddOrRemoveEffect (EffectsChain& chain, std::unique_ptr<EffectBase> nodeToAdd);
    ~AddOrRemoveEffect() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 100; }

    /** The node the action adds or removes, as of its last perform or undo; null while the
        action keeps it stowed. Other actions may rebuild it: the action knows it by its node id. */
    EffectBase* getNode() const noexcept { return node; }
    /** True while the action keeps its node only as what rebuilds it. */
    bool isStowed() const noexcept { return stowed != nullptr; }

    /** The node the action holds out of the graph, rebuilt first when it is stowed, so that its
        return only takes it in; null when the graph holds it. */
    EffectBase* readyHeldNode();

private:
    bool apply (bool add, bool presetDirtyAfterwards);
    bool putIntoChain();
    bool takeOutOfChain();
    void stowOnceChangeIsOver();

    EffectsChain& chain;
    std::unique_ptr<EffectBase> ownedNode;
    std::unique_ptr<StowedNode> stowed;
    EffectBase* node = nullptr;
    juce::uint32 nodeId = 0; // once the node has been in a graph
    const bool remove;
    const bool presetWasDirty;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AddOrRemoveEffect)
    JUCE_DECLARE_NON_COPYABLE (AddOrRemoveEffect)
};
} // namespace zbd
