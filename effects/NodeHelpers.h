#pragma once

#include <juce_dsp/juce_dsp.h>
#include "effects/EffectBase.h"

namespace zbd::NodeHelpers
{
/** The node's parameter with this id as its concrete class; the layout guarantees both. */
template <typename ParameterType>
ParameterType& parameterOf (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* p = dynamic_cast<ParameterType*> (tree.getParameter (id));
    jassert (p != nullptr);
    return *p;
}

/** The raw value of a parameter, for switches and choices read once per block. */
inline std::atomic<float>& rawValueOf (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* p = tree.getRawParameterValue (id);
    jassert (p != nullptr);
    return *p;
}

/** Runs blocks of silence through a node's processing until at least 10000 samples have
    passed, so its circuit settles; a block size of 0 runs nothing. */
template <typename ProcessFunction>
void warmUp (juce::AudioBuffer<float>& buffer, int blockSize, ProcessFunction&& processBlock)
{
    if (blockSize <= 0)
        return;

    for (int done = 0; done < 10000; done += blockSize)
    {
        buffer.clear();
        processBlock (buffer);
    }
}

/** Calls process (channels, numChannels, numSamples) on pieces of at most maxBlockSize samples
    of the buffer's first two channels, so per-block stores sized in prepare are never overrun. */
template <typename ProcessFunction>
void forEachPiece (juce::AudioBuffer<float>& buffer, int maxBlockSize, ProcessFunction&& process)
{
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    const auto piece = juce::jmax (1, maxBlockSize);

    if (numChannels <= 0)
        return;

    for (int start = 0; start < numSamples; start += piece)
    {
        float* channels[2] = { buffer.getWritePointer (0, start),
                               buffer.getWritePointer (numChannels - 1, start) };
        process (channels, numChannels, juce::jmin (piece, numSamples - start));
    }
}
/** Applies a gain to a block in place. While the gain rests this is one multiplication per
    sample, or none at 1; the framework's own process fills and applies a ramp of equal
    values every block. The result is the same. */
inline void applyGain (juce::dsp::Gain<float>& gain, juce::dsp::AudioBlock<float> block) noexcept
{
    if (gain.isSmoothing())
    {
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
        return;
    }

    if (const auto g = gain.getGainLinear(); g != 1.0f)
        block.multiplyBy (g);
}
} // namespace zbd::NodeHelpers
