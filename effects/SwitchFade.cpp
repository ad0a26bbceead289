#include "effects/SwitchFade.h"

namespace zbd
{
void SwitchFade::prepare (double sampleRate) noexcept
{
    step = 1.0f / (float) juce::jmax (1.0, std::round (sampleRate * rampSeconds));
    gain = target = 1.0f;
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

    const auto delta = target > gain ? step : -step;
    const auto next = [this, delta] (float g) { return delta > 0.0f ? juce::jmin (target, g + delta) : juce::jmax (target, g + delta); };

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
} // namespace zbd
