/*
 * Times the processor on 512-sample stereo blocks of silence at 48 kHz, and supplies the program's
 * main.
 */
#include <benchmark/benchmark.h>
#include "core/ZembrikProcessor.h"

static void BM_ProcessorBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZembrikProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // The block is processed in place, so the last output must be wiped; this counts in the
        // time.
        buffer.clear();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (BM_ProcessorBlock);

BENCHMARK_MAIN();
