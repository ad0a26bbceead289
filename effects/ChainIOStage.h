#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zbd
{
/** The input/output stage around the effect graph: bypass, input mode, levels,
    dry/wet and oversampling. */
class ChainIOStage
{
public:
    /** Appends the processor's main parameters, in their fixed order. */
    static void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);
};
} // namespace zbd
