#include "effects/RestKeeper.h"
#include "effects/ChainIOStage.h"
#include <cmath>

namespace zbd
{
RestKeeper::RestKeeper (const ChainIOStage& stageToUse, EffectBase& input, EffectBase& output,
                        const juce::OwnedArray<EffectBase>& effectNodes, std::function<bool()> changing)
    : stage (stageToUse), inputNode (input), outputNode (output), effects (effectNodes), isChanging (std::move (changing))
{
}

RestKeeper::~RestKeeper()
{
    cancelRefresh();
}

void RestKeeper::setUp (double sampleRate, int blockSize) noexcept
{
    restRate = sampleRate;
    restBlockSize = blockSize;
}

void RestKeeper::keep (EffectBase& node)
{
    // A slot per factor the stage offers; the caller holds the lock.
    if (restBlockSize <= 0)
        return;

    for (int slot = 0; slot < EffectBase::numRestSlots && (1 << slot) <= stage.getMaxOversamplingFactor(); ++slot)
        node.captureRest (slot, restRate * (1 << slot), restBlockSize * (1 << slot));
}

void RestKeeper::refreshStale()
{
    // None while a change is made quietly: it asks again when it is done.
    if (isChanging())
        return;

    const std::lock_guard<std::mutex> kept (lock);
    if (restBlockSize <= 0)
        return;

    const auto maxFactor = stage.getMaxOversamplingFactor();
    bool capturedOne = false;
    for (auto* node : effects)
        for (int slot = 0; slot < EffectBase::numRestSlots && (1 << slot) <= maxFactor; ++slot)
        {
            // Stale too when kept for another set-up: a node back in the graph (an undo) after
            // the graph was prepared for another rate or block size without it.
            const auto rate = restRate * (1 << slot);
            const auto block = restBlockSize * (1 << slot);
            if (node->isRestStale (slot, rate, block))
            {
                if (capturedOne)
                {
                    refresh.request(); // the next one behind whatever the queue holds now
                    return;
                }
                node->captureRest (slot, rate, block);
                // Not kept: a knob moved meanwhile, and its move asked for another run.
                if (node->isRestStale (slot, rate, block))
                    return;
                capturedOne = true;
            }
        }
}

void RestKeeper::putBackAtRest (int factor, double sampleRate, int blockSize)
{
    const auto rate = sampleRate * factor;
    const auto block = blockSize * factor;
    const auto slot = juce::jlimit (0, EffectBase::numRestSlots - 1, (int) std::round (std::log2 ((double) factor)));

    inputNode.restoreNode (slot, rate, block);
    outputNode.restoreNode (slot, rate, block);
    for (int i = effects.size(); --i >= 0;)
        effects.getUnchecked (i)->restoreNode (slot, rate, block);
}
} // namespace zbd
