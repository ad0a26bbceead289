#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zbd
{
/** A gain on the chain's output that takes the sound away and brings it back over a few
    milliseconds, so that a change which cannot be made under a running sound (another
    oversampler, a graph being rebuilt) is made in silence instead of being heard as a click.
    The same ramp crossfades one sound into another (the pedal and its bypass).
    Used on the audio thread only; it never allocates. */
class SwitchFade
{
public:
    /** Length of each ramp. */
    static constexpr double rampSeconds = 0.01;

    /** Sets the ramps for the rate; the sound plays at full gain, or is gone when not playing. */
    void prepare (double sampleRate, bool playing = true) noexcept;

    /** Starts taking the sound away; it keeps going or stays gone when it already does. */
    void fadeOut() noexcept { target = 0.0f; }
    /** Starts bringing the sound back. */
    void fadeIn() noexcept { target = 1.0f; }
    /** Jumps to full gain, or to silence, without a ramp. */
    void jumpTo (bool playing) noexcept { gain = target = playing ? 1.0f : 0.0f; }

    /** True once the sound is gone and stays gone. */
    bool isSilent() const noexcept { return gain == 0.0f && target == 0.0f; }
    /** True while the sound plays at full gain and stays so. */
    bool isFull() const noexcept { return gain == 1.0f && target == 1.0f; }

    /** Samples until the gain reaches where it is going (0 when it is there). */
    int getSamplesToTarget() const noexcept;
    /** Samples a whole ramp takes. */
    int getRampSamples() const noexcept { return rampSamples; }

    /** Applies the gain to the buffer's samples, moving it on by their number. */
    void apply (juce::AudioBuffer<float>& buffer) noexcept;

    /** Mixes the buffer (at the gain) with other (at one minus the gain), moving the gain on
        by the buffer's samples: at full gain the buffer stays as it is, once the sound is gone
        it holds exactly other. Other has at least the buffer's channels and samples. */
    void crossfade (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& other) noexcept;

private:
    float next (float g) const noexcept;

    float gain = 1.0f, target = 1.0f, step = 1.0f / 480.0f;
    int rampSamples = 480;
};
} // namespace zbd
