#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace kzbench
{
/** A plucked G3 (196 Hz) at the given level, decaying by the given rate per sample (0: steady). */
inline void fillGuitarLike (juce::AudioBuffer<float>& buffer, double rate, float amplitude, double decayPerSample = 0.0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * i / rate)
                                         * (float) std::exp (-decayPerSample * i));
}

/** Adds "time_per_sample_ch": the time of one sample of one channel, from an iteration's samples. */
inline void reportPerSampleAndChannel (benchmark::State& state, int numSamples, int numChannels)
{
    state.counters["time_per_sample_ch"] = benchmark::Counter ((double) numSamples * numChannels,
                                                               benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
}
} // namespace kzbench
