#include "BenchSignals.h"
#include <cmath>
#include "effects/TubeScreamer.h"

// Overdrive node cost, stereo, host block of 512 samples. range(0) is the oversampling factor:
// the node then runs at 48 kHz x factor on blocks of 512 x factor samples.

namespace
{
void fillGuitarLike (juce::AudioBuffer<float>& buffer, double rate)
{
    kzbench::fillGuitarLike (buffer, rate, 0.5f);
}

using kzbench::reportPerSampleAndChannel;
} // namespace

static void BM_OverdriveProcess (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto factor = (int) state.range (0);
    const auto rate = 48000.0 * factor;
    const auto blockSize = 512 * factor;

    zbd::TubeScreamer node (nullptr);
    node.prepare (rate, blockSize);
    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillGuitarLike (input, rate);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        node.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerSampleAndChannel (state, blockSize, 2);
}
BENCHMARK (BM_OverdriveProcess)->Arg (1)->Arg (16);

// Worst case: both ramps move on every sample, so the drive resistor and the diode terms are
// recomputed per sample.
static void BM_OverdriveProcessRamping (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto factor = (int) state.range (0);
    const auto rate = 48000.0 * factor;
    const auto blockSize = 512 * factor;

    zbd::TubeScreamer node (nullptr);
    node.prepare (rate, blockSize);
    auto* gain = node.getParameters().getParameter (zbd::TubeScreamer::gainId);
    auto* numDiodes = node.getParameters().getParameter (zbd::TubeScreamer::numDiodesId);
    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillGuitarLike (input, rate);

    bool up = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        up = ! up;
        gain->setValueNotifyingHost (up ? 0.9f : 0.1f);
        numDiodes->setValueNotifyingHost (up ? 0.8f : 0.2f);
        buffer.makeCopyOf (input, true);
        state.ResumeTiming();

        node.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerSampleAndChannel (state, blockSize, 2);
}
BENCHMARK (BM_OverdriveProcessRamping)->Arg (1)->Arg (16);

// prepare(): component values, matrix, and the warm-up on at least 10000 samples of silence.
static void BM_OverdrivePrepare (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto factor = (int) state.range (0);

    zbd::TubeScreamer node (nullptr);
    node.prepare (48000.0 * factor, 512 * factor);

    for (auto _ : state)
        node.prepare (48000.0 * factor, 512 * factor);

    state.SetLabel ("ms per prepare");
}
BENCHMARK (BM_OverdrivePrepare)->Arg (1)->Arg (16)->Unit (benchmark::kMillisecond);
