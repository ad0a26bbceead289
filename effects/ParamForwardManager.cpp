/*
 * Books a forwarding slot for a node when the chain reports it added and frees that slot when the
 * chain reports it removed; slotInUse records what is taken.
 */
#include "effects/ParamForwardManager.h"
#include "app/settings/SettingsFile.h"
#include "effects/EffectsChain.h"

namespace zbd
{
ParamForwardManager::ParamForwardManager (juce::AudioProcessor& processorToUse, EffectsChain& chainToFollow,
                                          int count, IdFactory idFactory)
    : kvb::ForwardingParametersManager (processorToUse, count, std::move (idFactory)),
      chain (chainToFollow),
      settings (cmn::SettingsFile::getInstance())
{
    addedConnection = chain.effectAdded.connect ([this] (EffectBase* node) { if (node != nullptr) effectAdded (*node); });
    removedConnection = chain.effectRemoved.connect ([this] (EffectBase* node) { if (node != nullptr) effectRemoved (*node); });
}

ParamForwardManager::~ParamForwardManager() = default;

void ParamForwardManager::effectAdded (EffectBase& node)
{
    auto slot = node.getForwardingSlotIndex();

    // The range check comes first, so a node naming -1 never indexes the array. With slots 0 and 1
    // taken, a node naming 1 gets 2, while one naming 5 keeps 5.
    if (! juce::isPositiveAndBelow (slot, numSlots) || slotInUse[(size_t) slot])
    {
        const auto firstFree = std::find (slotInUse.begin(), slotInUse.end(), false);
        slot = firstFree != slotInUse.end() ? (int) std::distance (slotInUse.begin(), firstFree) : -1;
    }

    if (slot >= 0)
        slotInUse[(size_t) slot] = true;
    node.setForwardingSlotIndex (slot);
}

void ParamForwardManager::effectRemoved (EffectBase& node)
{
    const auto slot = node.getForwardingSlotIndex();
    // A node that found every slot taken carries -1 and has nothing to free.
    if (juce::isPositiveAndBelow (slot, numSlots))
        slotInUse[(size_t) slot] = false;
    node.setForwardingSlotIndex (-1);
}
} // namespace zbd
