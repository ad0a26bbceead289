#include <benchmark/benchmark.h>
#include "core/ZembrikProcessor.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectsChain.h"

// What a preset change costs between two blocks: the graph's swap on the message thread, from
// the moment the sound has faded out until it may come back (a QuietChange under way), at 48 kHz
// and blocks of 32 samples, switching between the default preset's graph and the same graph with
// other drive values. range(0) 1: the new nodes were built and prepared before the fade, as a
// preset load does; 0: the swap builds and prepares them itself. The time per iteration is one
// swap; at 32 samples a block the gap it leaves is heard once it passes about a block (0.67 ms).

namespace
{
void setDrive (zbd::EffectsChain& chain, const char* id, float value)
{
    for (auto* node : chain.getEffects())
        if (node->getUid() == zbd::BigMuffDrive::uid)
            if (auto* p = node->getParameters().getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace

static void BM_PresetSwapBetweenTwoBlocks (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZembrikProcessor processor;
    processor.prepareToPlay (48000.0, 32);
    auto& chain = processor.getEffectsChain();

    const auto plain = chain.createStateXml (true);
    setDrive (chain, zbd::BigMuffDrive::sustainId, 1.0f);
    setDrive (chain, zbd::BigMuffDrive::numStagesId, 3.0f);
    const auto fuzzWall = chain.createStateXml (true);
    const cmn::VersionNumber version;
    const bool builtAhead = state.range (0) != 0;

    std::vector<std::unique_ptr<juce::UndoManager>> history;
    bool toPlain = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto& next = toPlain ? *plain : *fuzzWall;
        toPlain = ! toPlain;
        history.push_back (std::make_unique<juce::UndoManager>());
        {
            // No blocks run here: the change does not wait for a fade.
            const zbd::EffectsChain::QuietChange change (chain, builtAhead ? &next : nullptr, version);
            state.ResumeTiming();
            chain.restoreState (history.back().get(), next, version, true);
            state.PauseTiming();
        }
        // The nodes taken out live in the undo history; they go, unmeasured, now and then.
        if (history.size() > 16)
            history.clear();
        state.ResumeTiming();
    }
    state.SetLabel (builtAhead ? "nodes built ahead" : "nodes built in the swap");
}
BENCHMARK (BM_PresetSwapBetweenTwoBlocks)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
