#include "effects/TubeScreamer.h"
#include "core/ParamUtils.h"

namespace zbd
{
juce::AudioProcessorValueTreeState::ParameterLayout TubeScreamer::createLayout()
{
    auto layout = createBaseLayout();

    layout.add (std::make_unique<kvb::PercentParameter> (juce::ParameterID { gainId, 0 }, "Gain", 0.5f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { diodeId, 0 }, "Diodes",
                                                              juce::StringArray { "GZ34", "1N34", "1N4148" }, 0));

    // 1.0 sits at mid travel.
    juce::NormalisableRange<float> range (0.3f, 3.0f, 0.0f, kvb::ParamUtils::centreSkew (0.3f, 3.0f, 1.0f));
    layout.add (std::make_unique<kvb::FloatParameter> (juce::ParameterID { numDiodesId, 0 }, "# Diodes", range, 1.0f,
                                                       kvb::ParamUtils::textWithTwoDecimals,
                                                       kvb::ParamUtils::floatFromText));
    return layout;
}

TubeScreamer::TubeScreamer (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    gain = dynamic_cast<kvb::PercentParameter*> (parameters.getParameter (gainId));
    diode = parameters.getRawParameterValue (diodeId);
    numDiodes = dynamic_cast<kvb::FloatParameter*> (parameters.getParameter (numDiodesId));
    jassert (gain != nullptr && diode != nullptr && numDiodes != nullptr);
}

void TubeScreamer::prepare (double sampleRate, int maxBlockSize)
{
    const auto taper = taperForGain (gain->getModulatedValue());
    const auto n = numDiodes->getModulatedValue();

    for (auto& circuit : circuits)
        circuit.prepare (sampleRate, taper, n, diodeIndex());

    // Cleared, the circuits and the blocker are already at rest: silence through them moves no
    // state (the diodes pass a zero wave as zero), so no warm-up is needed, and putting the node
    // back at rest after a bypass or a factor switch is this prepare again.
    dcBlocker.prepare (sampleRate, maxBlockSize);
}

void TubeScreamer::process (juce::AudioBuffer<float>& buffer)
{
    buffer.applyGain (levelTrim);

    const auto index = diodeIndex();
    const auto taper = taperForGain (gain->getModulatedValue());
    const auto n = numDiodes->getModulatedValue();
    const auto numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
        circuits[(size_t) ch].process (buffer.getWritePointer (ch), numSamples, index, n, taper);

    dcBlocker.process (buffer);

    buffer.applyGain (levelTrim);
}
} // namespace zbd
