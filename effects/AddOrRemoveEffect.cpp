#include "effects/AddOrRemoveEffect.h"
#include "effects/EffectsChain.h"
#include "effects/EffectBase.h"
#include "effects/StowedNode.h"

namespace zbd
{
AddOrRemoveEffect::AddOrRemoveEffect (EffectsChain& chainToEdit, EffectBase* nodeInChain)
    : chain (chainToEdit), node (nodeInChain), nodeId (nodeInChain != nullptr ? nodeInChain->getNodeId() : 0),
      remove (true), presetWasDirty (chainToEdit.isPresetDirty())
{
}

AddOrRemoveEffect::AddOrRemoveEffect (EffectsChain& chainToEdit, std::unique_ptr<EffectBase> nodeToAdd)
    : chain (chainToEdit), ownedNode (std::move (nodeToAdd)), remove (false), presetWasDirty (chainToEdit.isPresetDirty())
{
}

AddOrRemoveEffect::~AddOrRemoveEffect() = default;

EffectBase* AddOrRemoveEffect::readyHeldNode()
{
    if (ownedNode == nullptr && stowed != nullptr)
    {
        ownedNode = chain.rebuild (*stowed);
        stowed.reset();
        node = ownedNode.get();
    }
    return ownedNode.get();
}

// The node is known from construction on, so nothing is waited for: an action without one
// simply fails and is not recorded.
bool AddOrRemoveEffect::putIntoChain()
{
    // Rebuilt here, inside the silence, only when nobody readied it before the fade.
    if (readyHeldNode() == nullptr)
        return false;
    node = ownedNode.get();
    chain.addEffect (std::move (ownedNode));
    nodeId = node->getNodeId();
    return true;
}

bool AddOrRemoveEffect::takeOutOfChain()
{
    // A later edit's undo may have put back a node rebuilt in its place.
    if (nodeId != 0)
        node = chain.findNode (nodeId);
    if (node == nullptr || ! chain.getEffects().contains (node))
        return false;
    chain.removeEffect (node, ownedNode);
    return ownedNode != nullptr;
}

void AddOrRemoveEffect::stowOnceChangeIsOver()
{
    // Once whoever hears of the removal has let go of the node, and not while any quiet spell
    // holds the sound out, whose silence the work would lengthen: a node left whole then is
    // only bigger, and a scratch history's nodes go with it anyway.
    chain.afterChange ([self = juce::WeakReference<AddOrRemoveEffect> (this)]
    {
        auto* action = self.get();
        if (action == nullptr || action->ownedNode == nullptr || action->chain.isQuietHeld())
            return;
        action->stowed = action->chain.stow (action->ownedNode);
        if (action->stowed != nullptr)
            action->node = nullptr;
    });
}

bool AddOrRemoveEffect::apply (bool add, bool presetDirtyAfterwards)
{
    {
        // See AddOrRemoveConnection::apply.
        const EffectsChain::ScopedQuiet quiet (chain);
        if (! (add ? putIntoChain() : takeOutOfChain()))
            return false;
        if (! presetWasDirty)
            chain.setPresetDirty (presetDirtyAfterwards);
    }

    if (! add)
        stowOnceChangeIsOver();
    return true;
}

bool AddOrRemoveEffect::perform() { return apply (! remove, true); }
bool AddOrRemoveEffect::undo() { return apply (remove, false); }
} // namespace zbd
