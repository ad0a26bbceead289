#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "effects/DelayLine.h"

namespace zbd
{
/** Mixes the graph's result with a dry copy delayed by the oversampling latency; a change
    of the proportion ramps linearly across one block. */
class DryWetMixer
{
public:
    /** Sizes the dry buffer and the dry delay and silences the delay. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Wet proportion 0..1 for the next mix. */
    void setTargetMix (float wetProportion) noexcept { targetMix = wetProportion; }
    float getTargetMix() const noexcept { return targetMix; }
    float getCurrentMix() const noexcept { return currentMix; }
    /** Ends any ramp: the next block mixes at the target from its first sample. */
    void snapToTarget() noexcept { currentMix = targetMix; }
    /** Silences the dry delay and the dry copy and ends any ramp. */
    void reset() noexcept;

    /** Keeps the block (at most the prepared size) as the dry signal of the next mix. */
    void pushDry (const juce::AudioBuffer<float>& dry) noexcept;

    /** Delays the dry copy by latency samples, then wet = wet * mix + dry * (1 - mix). */
    void mix (juce::AudioBuffer<float>& wet, int latency) noexcept;

private:
    float targetMix = 1.0f, currentMix = 1.0f;
    int maxBlockSize = 0;
    int pendingChannels = 0, pendingSamples = 0; // of the block pushed last, not yet mixed
    juce::AudioBuffer<float> dryBuffer;
    kvb::DelayLine dryDelay;
};
} // namespace zbd
