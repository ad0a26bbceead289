#include "effects/AddOrRemoveEffect.h"
#include "effects/EffectsChain.h"

namespace zbd
{
AddOrRemoveEffect::AddOrRemoveEffect (EffectsChain& chainToEdit, EffectBase* nodeInChain)
    : chain (chainToEdit), node (nodeInChain), remove (true), presetWasDirty (chainToEdit.isPresetDirty())
{
}

AddOrRemoveEffect::AddOrRemoveEffect (EffectsChain& chainToEdit, std::unique_ptr<EffectBase> nodeToAdd)
    : chain (chainToEdit), ownedNode (std::move (nodeToAdd)), remove (false), presetWasDirty (chainToEdit.isPresetDirty())
{
}

AddOrRemoveEffect::~AddOrRemoveEffect() = default;

// The node is known from construction on, so nothing is waited for: an action without one
// simply fails and is not recorded.
bool AddOrRemoveEffect::putIntoChain()
{
    if (ownedNode == nullptr)
        return false;
    node = ownedNode.get();
    chain.addEffect (std::move (ownedNode));
    return true;
}

bool AddOrRemoveEffect::takeOutOfChain()
{
    if (node == nullptr || ! chain.getEffects().contains (node))
        return false;
    chain.removeEffect (node, ownedNode);
    return ownedNode != nullptr;
}

bool AddOrRemoveEffect::apply (bool add, bool presetDirtyAfterwards)
{
    // See AddOrRemoveConnection::apply.
    const EffectsChain::ScopedQuiet quiet (chain);
    if (! (add ? putIntoChain() : takeOutOfChain()))
        return false;
    if (! presetWasDirty)
        chain.setPresetDirty (presetDirtyAfterwards);
    return true;
}

bool AddOrRemoveEffect::perform() { return apply (! remove, true); }
bool AddOrRemoveEffect::undo() { return apply (remove, false); }
} // namespace zbd
