#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zbd
{
/** Owns the oversamplers of the input/output stage and chooses the one in use. */
class OversamplingControl
{
public:
    /** Choice text of a factor number (0 "Off" .. 4 "16x"); empty for any other number. */
    static juce::String factorText (int factorNumber);
    /** Choice text of a mode number (0 "Min. Phase", 1 "Linear Phase"); empty otherwise. */
    static juce::String modeText (int modeNumber);

    /** Appends the five oversampling parameters named from the prefix. */
    static void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  const juce::String& prefix,
                                  const juce::Array<int>& factorNumbers,
                                  const juce::Array<int>& modeNumbers);
};
} // namespace zbd
