#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "core/ModParameterMixin.h"

namespace kvb
{
/** A switch with the modulation mix-in; switches are never modulated. */
class BoolParameter : public juce::AudioParameterBool,
                      public ParamUtils::ModParameterMixin
{
public:
    BoolParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultValue)
        : juce::AudioParameterBool (parameterId, parameterName, defaultValue)
    {
    }

    bool supportsModulation() const override { return false; }
    void setModulationOffset (double) override {}
};
} // namespace kvb
