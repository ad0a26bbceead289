/*
 * Moves one gain linearly between 0 and 1 and applies it to a buffer, alone or as a crossfade.
 * fadeOut and fadeIn only set the target; apply and crossfade do the moving, one step per sample.
 * Both carry the gain over to the next block, so a ramp may span several.
 */
#include "effects/SwitchFade.h"

namespace zbd
{
void SwitchFade::prepare (double sampleRate, bool playing) noexcept
{
    // At 48000 Hz the ramp is 480 samples and the step 1/480; the lower bound of one sample keeps
    // the step at most 1.
    step = 1.0f / (float) juce::jmax (1.0, std::round (sampleRate * rampSeconds));
    rampSamples = 0;
    // Counted by stepping, since rounding in the repeated subtraction can make the count differ
    // from the nominal length.
    for (auto g = 1.0f; g > 0.0f; g = juce::jmax (0.0f, g - step))
        ++rampSamples;
    gain = target = playing ? 1.0f : 0.0f;
}

int SwitchFade::getSamplesToTarget() const noexcept
{
    // Counted the way apply moves the gain, so a block split there ends exactly at the target.
    int n = 0;
    for (auto g = gain; g != target; g = next (g))
        ++n;
    return n;
}

float SwitchFade::next (float g) const noexcept
{
    // Clamping lands exactly on the target, which the equality tests elsewhere rely on.
    return target > g ? juce::jmin (target, g + step) : juce::jmax (target, g - step);
}

void SwitchFade::apply (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    if (gain == target)
    {
        if (gain == 0.0f)
            buffer.clear();
        return;
    }

    // Worked out ahead, so that every channel starts from the same gain.
    auto end = gain;
    for (int i = 0; i < n; ++i)
        end = next (end);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        auto g = gain;
        for (int i = 0; i < n; ++i)
        {
            g = next (g);
            samples[i] *= g;
        }
    }
    gain = end;
}

void SwitchFade::crossfade (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& other) noexcept
{
    const auto n = juce::jmin (buffer.getNumSamples(), other.getNumSamples());
    const auto chans = juce::jmin (buffer.getNumChannels(), other.getNumChannels());
    if (gain == target)
    {
        if (gain == 0.0f)
            for (int ch = 0; ch < chans; ++ch)
                buffer.copyFrom (ch, 0, other, ch, 0, n);
        return;
    }

    auto end = gain;
    for (int i = 0; i < n; ++i)
        end = next (end);

    for (int ch = 0; ch < chans; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        const auto* others = other.getReadPointer (ch);
        auto g = gain;
        for (int i = 0; i < n; ++i)
        {
            g = next (g);
            // The weights add up to 1: at gain 0.25, a quarter of the buffer meets three quarters
            // of other.
            samples[i] = samples[i] * g + others[i] * (1.0f - g);
        }
    }
    gain = end;
}
} // namespace zbd
