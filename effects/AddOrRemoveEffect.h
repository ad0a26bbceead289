#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <memory>

namespace zbd
{
class EffectsChain;
class EffectBase;

/** Adds a node to the graph or removes one, as an undoable action of 100 units. Whichever
    side does not hold the node in the graph owns it: the action after a removal (and before
    an addition), the graph otherwise. A node the action took out keeps no processing storage
    (see EffectsChain::removeEffect) until it is prepared for its return. The first edit on a
    clean preset marks it dirty, and its undo marks it clean again. */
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

    /** The node the action adds or removes. */
    EffectBase* getNode() const noexcept { return node; }
    /** The node while the action holds it out of the graph (its next perform or undo puts it
        in), else null. */
    EffectBase* getNodeHeld() const noexcept { return ownedNode.get(); }

private:
    bool apply (bool add, bool presetDirtyAfterwards);
    bool putIntoChain();
    bool takeOutOfChain();

    EffectsChain& chain;
    std::unique_ptr<EffectBase> ownedNode;
    EffectBase* node = nullptr;
    const bool remove;
    const bool presetWasDirty;

    JUCE_DECLARE_NON_COPYABLE (AddOrRemoveEffect)
};
} // namespace zbd
