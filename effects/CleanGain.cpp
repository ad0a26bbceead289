/*
 * Reduces two dB parameters and two switches to one signed linear gain and applies it to the block
 * in place. Each process() call works out the target afresh and hands it to a ramp, which glides
 * there over 10 ms, so parameter changes are picked up once per block. prepare() must run first,
 * because it gives the ramp its sample rate.
 */
#include "effects/CleanGain.h"
#include "core/ParamUtils.h"
#include "effects/NodeHelpers.h"

namespace zbd
{
using NodeHelpers::parameterOf;

juce::AudioProcessorValueTreeState::ParameterLayout CleanGain::createLayout()
{
    kvb::ParamUtils::ParameterList list;
    kvb::ParamUtils::addGainDBParameter (list, { gainId, 0 }, {}, -18.0f, 18.0f, 0.0f, -1000.0f);

    // 0 dB sits at mid travel.
    juce::NormalisableRange<float> extendedRange (extendedFloorDb, 30.0f, 0.0f,
                                                  kvb::ParamUtils::centreSkew (extendedFloorDb, 30.0f, 0.0f));
    list.push_back (std::make_unique<kvb::FloatParameter> (juce::ParameterID { gainExtendedId, 0 }, juce::String(),
                                                           extendedRange, 0.0f, extendedGainToText,
                                                           kvb::ParamUtils::floatFromText));
    list.push_back (std::make_unique<kvb::BoolParameter> (juce::ParameterID { invertId, 0 }, juce::String(), false));
    list.push_back (std::make_unique<kvb::BoolParameter> (juce::ParameterID { extendId, 0 }, juce::String(), false));

    auto layout = createBaseLayout();
    layout.add (list.begin(), list.end());
    return layout;
}

CleanGain::CleanGain (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager),
      gain (parameterOf<kvb::FloatParameter> (parameters, gainId)),
      gainExtended (parameterOf<kvb::FloatParameter> (parameters, gainExtendedId)),
      invert (parameterOf<kvb::BoolParameter> (parameters, invertId)),
      extend (parameterOf<kvb::BoolParameter> (parameters, extendId))
{
}

juce::String CleanGain::extendedGainToText (float db)
{
    return db <= extendedFloorDb ? juce::String ("-inf dB") : kvb::ParamUtils::textWithTwoDecimals (db) + " dB";
}

float CleanGain::linearGain (float db, bool inverted) noexcept
{
    // The test includes the floor itself, so -60 dB gives exact silence and not the 0.001 that the
    // formula would yield.
    if (db <= extendedFloorDb)
        return 0.0f;

    // For example, 6 dB gives 10^0.3, about 1.995, and -1.995 when inverted. The sign travels
    // inside the gain, so toggling the inversion makes the ramp pass through zero instead of
    // jumping.
    auto g = std::pow (10.0f, db / 20.0f);
    return inverted ? -g : g;
}

float CleanGain::targetGain() const noexcept
{
    const auto inverted = invert.get();
    // Both parameters keep their own value, so flipping this switch can move the target a long
    // way; in process() the ramp smooths that step.
    const auto& source = extend.get() ? gainExtended : gain;
    return linearGain (source.getModulatedValue(), inverted);
}

void CleanGain::prepare (double sampleRate, int maxBlockSize)
{
    ramp.setRampDurationSeconds (0.01);
    ramp.prepare ({ sampleRate, static_cast<juce::uint32> (juce::jmax (1, maxBlockSize)), 2 });
    // The order matters: reset() makes the ramp's current value equal to its target, so the target
    // has to be set first. Otherwise the first block would fade in from an older gain.
    ramp.setGainLinear (targetGain());
    ramp.reset();
}

void CleanGain::jumpToParameters() noexcept
{
    ramp.setGainLinear (targetGain());
    ramp.reset();
}

void CleanGain::process (juce::AudioBuffer<float>& buffer)
{
    ramp.setGainLinear (targetGain());
    juce::dsp::AudioBlock<float> block (buffer);
    NodeHelpers::applyGain (ramp, block);
}
} // namespace zbd
