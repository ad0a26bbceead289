#include "effects/ParamForwardManager.h"
#include "effects/EffectsChain.h"

namespace zbd
{
ParamForwardManager::ParamForwardManager (juce::AudioProcessor& processorToUse, EffectsChain& chainToFollow,
                                          int count, IdFactory idFactory)
    : kvb::ForwardingParametersManager (processorToUse, count, std::move (idFactory)),
      chain (chainToFollow)
{
    addedConnection = chain.effectAdded.connect ([this] (EffectBase* node) { if (node != nullptr) effectAdded (*node); });
    removedConnection = chain.effectRemoved.connect ([this] (EffectBase* node) { if (node != nullptr) effectRemoved (*node); });
}
} // namespace zbd
