#include <benchmark/benchmark.h>
#include "effects/EffectsChain.h"
#include "core/PresetManager.h"
#include "core/ParamIds.h"

namespace
{
/** Only the main parameter tree, as the processor builds it. */
struct MainTreeHolder : zbd::JuceProcWrapper
{
    MainTreeHolder() : JuceProcWrapper ("bench") {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        zbd::ChainIOStage::createParameters (l);
        return l;
    }

    juce::AudioProcessorValueTreeState tree { *this, nullptr, "Parameters", layout() };
};
} // namespace

// The input/output stage alone: input wired straight to output, no effect nodes.
// One iteration is one second of 48 kHz stereo audio in blocks of 512, so the time per
// iteration is the CPU time per second of audio. Arguments: mode (0 min. phase,
// 1 linear phase), factor choice (0 off .. 4 16x).
static void BM_StagePerSecondOfAudio (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    MainTreeHolder main;
    std::unique_ptr<kvb::PresetManager> presets;
    zbd::EffectsChain chain (main.tree, presets, [] (int) {});

    auto setIndex = [&main] (const char* id, int index)
    {
        auto* p = main.tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 ((float) index));
    };
    setIndex (cmn::ParamIds::osMode, (int) state.range (0));
    setIndex (cmn::ParamIds::osFactor, (int) state.range (1));
    main.tree.getParameter (cmn::ParamIds::dryWet)->setValueNotifyingHost (0.5f);

    constexpr int blockSize = 512, rate = 48000;
    chain.prepare (rate, blockSize);
    chain.addConnection ({ &chain.getInputNode(), 0, &chain.getOutputNode(), 0 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    for (auto _ : state)
    {
        for (int done = 0; done < rate; done += blockSize)
        {
            chain.process (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    state.SetLabel ((juce::String (state.range (0) == 0 ? "min phase " : "linear phase ")
                     + zbd::OversamplingControl::factorText ((int) state.range (1))).toStdString());
}
BENCHMARK (BM_StagePerSecondOfAudio)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3, 4 } })
    ->Unit (benchmark::kMillisecond);
