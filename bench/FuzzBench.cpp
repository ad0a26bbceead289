#include "BenchSignals.h"
#include <cmath>
#include "effects/BigMuffDrive.h"
#include "effects/BigMuffTone.h"
#include "effects/CleanGain.h"
#include "effects/Gate.h"
#include "effects/MuffClipper.h"

// Clean gain, gate, fuzz clipper, fuzz drive and tone stack: stereo, 48 kHz, host blocks of
// 512 samples, no oversampling. "time_per_sample_ch" is the cost of one sample of one channel.

namespace
{
constexpr double fuzzRate = 48000.0;
constexpr int fuzzBlockSize = 512;

void fillGuitarLike (juce::AudioBuffer<float>& buffer)
{
    kzbench::fillGuitarLike (buffer, fuzzRate, 0.3f, 0.0002);
}

void setValue (zbd::EffectBase& node, const char* id, float value)
{
    auto* p = node.getParameters().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void reportPerSampleAndChannel (benchmark::State& state)
{
    kzbench::reportPerSampleAndChannel (state, fuzzBlockSize, 2);
}

/** Runs nodes prepared for a rate in a row on a stereo block per iteration. */
template <typename... Nodes>
void runChainAt (double sampleRate, benchmark::State& state, Nodes&... nodes)
{
    (nodes.prepare (sampleRate, fuzzBlockSize), ...);
    juce::AudioBuffer<float> input (2, fuzzBlockSize), buffer (2, fuzzBlockSize);
    fillGuitarLike (input);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        (nodes.process (buffer), ...);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerSampleAndChannel (state);
}

template <typename... Nodes>
void runChain (benchmark::State& state, Nodes&... nodes)
{
    runChainAt (fuzzRate, state, nodes...);
}
} // namespace

static void BM_CleanGain (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::CleanGain node (nullptr);
    setValue (node, zbd::CleanGain::gainId, 6.0f);
    runChain (state, node);
}
BENCHMARK (BM_CleanGain);

static void BM_Gate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::Gate node (nullptr);
    runChain (state, node);
}
BENCHMARK (BM_Gate);

static void BM_MuffClipper (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::MuffClipper node (nullptr);
    setValue (node, zbd::MuffClipper::highQId, state.range (0) != 0 ? 1.0f : 0.0f);
    runChain (state, node);
}
BENCHMARK (BM_MuffClipper)->ArgName ("high_q")->Arg (0)->Arg (1);

static void BM_BigMuffDrive (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::BigMuffDrive node (nullptr);
    setValue (node, zbd::BigMuffDrive::numStagesId, (float) state.range (0) - 1.0f);
    setValue (node, zbd::BigMuffDrive::highQId, state.range (1) != 0 ? 1.0f : 0.0f);
    runChain (state, node);
}
BENCHMARK (BM_BigMuffDrive)->ArgNames ({ "stages", "high_q" })->ArgsProduct ({ { 1, 2, 3, 4 }, { 0, 1 } });

// At 768 kHz (16x oversampling of 48 kHz) the clipping stages solve in double precision.
static void BM_BigMuffDriveAt768kHz (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::BigMuffDrive node (nullptr);
    setValue (node, zbd::BigMuffDrive::numStagesId, (float) state.range (0) - 1.0f);
    runChainAt (16.0 * fuzzRate, state, node);
}
BENCHMARK (BM_BigMuffDriveAt768kHz)->ArgName ("stages")->Arg (1)->Arg (2)->Arg (4);

// The clipping stages alone, without the shared signal path: range(0) stages, range(1) channels.
static void BM_MuffClipCascade (benchmark::State& state)
{
    const auto numStages = (int) state.range (0), numChannels = (int) state.range (1);
    zbd::MuffClipStage stages[zbd::BigMuffDrive::maxStages];
    zbd::MuffClipStage* pointers[zbd::BigMuffDrive::maxStages];
    for (int s = 0; s < numStages; ++s)
    {
        stages[s].prepare (fuzzRate);
        pointers[s] = &stages[s];
    }
    zbd::MuffClipStage::Controls controls;
    controls.d = zbd::BigMuffDrive::capacitanceTermForSmoothing (0.0f, fuzzRate);

    juce::AudioBuffer<float> input (2, fuzzBlockSize), buffer (2, fuzzBlockSize);
    fillGuitarLike (input);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        zbd::MuffClipStage::processCascade (pointers, numStages, buffer.getArrayOfWritePointers(), numChannels, fuzzBlockSize, controls);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    kzbench::reportPerSampleAndChannel (state, fuzzBlockSize, numChannels);
}
BENCHMARK (BM_MuffClipCascade)->ArgNames ({ "stages", "channels" })->ArgsProduct ({ { 1, 2, 4 }, { 1, 2 } });

static void BM_BigMuffTone (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::BigMuffTone node (nullptr);
    runChain (state, node);
}
BENCHMARK (BM_BigMuffTone);

// Every block moves "tone" and "mids", so the coefficients are recomputed per sample.
static void BM_BigMuffToneRamping (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::BigMuffTone node (nullptr);
    node.prepare (fuzzRate, fuzzBlockSize);
    juce::AudioBuffer<float> input (2, fuzzBlockSize), buffer (2, fuzzBlockSize);
    fillGuitarLike (input);
    bool up = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        up = ! up;
        setValue (node, zbd::BigMuffTone::toneId, up ? 0.9f : 0.1f);
        setValue (node, zbd::BigMuffTone::midsId, up ? 0.2f : 0.8f);
        buffer.makeCopyOf (input, true);
        state.ResumeTiming();

        node.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerSampleAndChannel (state);
}
BENCHMARK (BM_BigMuffToneRamping);

// The speed target: fuzz drive at its defaults (2 stages), tone stack and clean gain, stereo,
// 48 kHz, no oversampling; "cpu_per_audio_s" is the CPU time per second of audio (goal: at most 5 ms).
static void BM_FuzzTargetChain (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::BigMuffDrive drive (nullptr);
    zbd::BigMuffTone tone (nullptr);
    zbd::CleanGain gain (nullptr);
    runChain (state, drive, tone, gain);
    state.counters["cpu_per_audio_s"] = benchmark::Counter (fuzzBlockSize / fuzzRate,
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
}
BENCHMARK (BM_FuzzTargetChain);

// The worst single block: "n_stages" changes before every block, so each block carries the
// warm-up of the new cascade.
static void BM_BigMuffDriveStageChangeBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    zbd::BigMuffDrive node (nullptr);
    node.prepare (fuzzRate, fuzzBlockSize);
    juce::AudioBuffer<float> input (2, fuzzBlockSize), buffer (2, fuzzBlockSize);
    fillGuitarLike (input);
    int stages = 1;

    for (auto _ : state)
    {
        state.PauseTiming();
        stages = stages % 4 + 1;
        setValue (node, zbd::BigMuffDrive::numStagesId, (float) stages - 1.0f);
        buffer.makeCopyOf (input, true);
        state.ResumeTiming();

        node.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetLabel ("time of one block");
}
BENCHMARK (BM_BigMuffDriveStageChangeBlock)->Unit (benchmark::kMillisecond);
