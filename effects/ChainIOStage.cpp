#include "effects/ChainIOStage.h"
#include "effects/OversamplingControl.h"
#include "core/ParamIds.h"
#include "core/ParamUtils.h"

namespace zbd
{
void ChainIOStage::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    using namespace cmn::ParamIds;
    layout.add (std::make_unique<kvb::BoolParameter> (juce::ParameterID { bypass, 100 }, "Bypass", false));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { inMode, 100 }, "Mode",
                                                              juce::StringArray { "Stereo", "Left", "Right", "Mono" }, 0));
    layout.add (std::make_unique<kvb::VolumeFaderParameter> (juce::ParameterID { inLevel, 100 }, "In Gain", -96.0f, 6.0f, 0.0f));
    layout.add (std::make_unique<kvb::VolumeFaderParameter> (juce::ParameterID { outLevel, 100 }, "Out Gain", -96.0f, 6.0f, 0.0f));
    layout.add (std::make_unique<kvb::PercentParameter> (juce::ParameterID { dryWet, 100 }, "Dry/Wet Proportion", 1.0f));
    OversamplingControl::createParameters (layout, "os", { 0, 1, 2, 3, 4 }, { 0, 1 });
}
} // namespace zbd
