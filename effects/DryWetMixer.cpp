/*
 * Stores each dry block in a delay line, reads it back late enough to line up with the wet block,
 * and blends the two into the wet buffer. Each pushDry() is to be followed by one mix(), which
 * consumes exactly the pushed sample count and so keeps the delay's read and write positions in
 * step.
 */
#include "effects/DryWetMixer.h"

namespace zbd
{
void DryWetMixer::prepare (double sampleRate, int blockSize, int numChannels)
{
    maxBlockSize = blockSize;
    // With nothing pending, a mix() before the first pushDry() moves no dry samples.
    pendingChannels = pendingSamples = 0;
    dryBuffer.setSize (numChannels, blockSize);
    dryBuffer.clear();
    dryDelay.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    snapToTarget();
}

void DryWetMixer::reset() noexcept
{
    dryDelay.reset();
    dryBuffer.clear();
    snapToTarget();
}

void DryWetMixer::pushDry (const juce::AudioBuffer<float>& dry) noexcept
{
    const auto chans = juce::jmin (dry.getNumChannels(), dryBuffer.getNumChannels());
    pendingChannels = chans;
    pendingSamples = juce::jmin (dry.getNumSamples(), maxBlockSize);
    dryDelay.write (juce::dsp::AudioBlock<const float> (dry.getArrayOfReadPointers(), (size_t) chans, (size_t) pendingSamples));
}

void DryWetMixer::mix (juce::AudioBuffer<float>& wet, int latency) noexcept
{
    dryDelay.setDelay ((float) latency);

    // All wet and staying so: the dry copy is not heard, its read position still moves on.
    if (targetMix == 1.0f && currentMix == 1.0f)
    {
        dryDelay.skip (pendingChannels, pendingSamples);
        return;
    }

    // Shrinks the buffer to the pushed length while keeping its storage. The pending count never
    // exceeds the prepared block size, so no allocation is needed here.
    dryBuffer.setSize (dryBuffer.getNumChannels(), pendingSamples, false, false, true);
    dryDelay.read (juce::dsp::AudioBlock<float> (dryBuffer).getSubsetChannelBlock (0, (size_t) pendingChannels));

    const auto m = targetMix, c = currentMix;
    const auto n = juce::jmin (wet.getNumSamples(), dryBuffer.getNumSamples());
    const auto chans = juce::jmin (wet.getNumChannels(), dryBuffer.getNumChannels());

    if (m == c)
    {
        wet.applyGain (0, n, m);
        // At a mix of 1 the dry share is zero and adding it would change nothing.
        if (! juce::approximatelyEqual (1.0f - m, 0.0f))
            for (int ch = 0; ch < chans; ++ch)
                wet.addFrom (ch, 0, dryBuffer, ch, 0, n, 1.0f - m);
    }
    else
    {
        // Wet from c towards m and dry from 1 - c towards 1 - m, one step per sample.
        for (int ch = 0; ch < chans; ++ch)
        {
            auto* w = wet.getWritePointer (ch);
            const auto* d = dryBuffer.getReadPointer (ch);
            // Going from 0.2 to 0.7 over 5 samples gives steps of 0.1 and wet gains of 0.2, 0.3,
            // 0.4, 0.5 and 0.6. The target itself is reached on the first sample of the next
            // block.
            const auto wetStep = juce::approximatelyEqual (c, m) ? 0.0f : (m - c) / (float) n;
            const auto dryStep = juce::approximatelyEqual (1.0f - c, 1.0f - m) ? 0.0f : ((1.0f - m) - (1.0f - c)) / (float) n;
            auto wetGain = c, dryGain = 1.0f - c;
            for (int i = 0; i < n; ++i)
            {
                w[i] = w[i] * wetGain + d[i] * dryGain;
                wetGain += wetStep;
                dryGain += dryStep;
            }
        }
    }
    // Stores the exact target instead of the last summed gain, so rounding errors do not build up
    // and the next block takes the steady path unless the target moves.
    currentMix = m;
}
} // namespace zbd
