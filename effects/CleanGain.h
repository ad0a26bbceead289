#pragma once

#include <juce_dsp/juce_dsp.h>
#include "core/BoolParameter.h"
#include "core/FloatParameter.h"
#include "effects/EffectBase.h"

namespace zbd
{
/** A clean, click-free volume stage with polarity inversion and an extended range that
    reaches silence. One gain ramp serves every channel. */
class CleanGain : public EffectBase
{
public:
    static constexpr const char* uid = "2014CA72-561A-4B6C-8063-1AE49A46906F";

    static constexpr const char* gainId = "gain";
    static constexpr const char* gainExtendedId = "gain_extended";
    static constexpr const char* invertId = "invert";
    static constexpr const char* extendId = "extend";

    /** At or below this value the extended gain mutes. */
    static constexpr float extendedFloorDb = -60.0f;

    explicit CleanGain (juce::UndoManager* undoManager);

    int getCategory() const override { return EffectCategory::gain; }
    juce::String getUid() const override { return uid; }

    void prepare (double sampleRate, int maxBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void jumpToParameters() noexcept override;

    /** Text of "gain_extended": "-inf dB" at or below -60, else two decimals and " dB". */
    static juce::String extendedGainToText (float db);
    /** Linear gain of a dB value: 0 at or below -60 dB, negated when inverting. */
    static float linearGain (float db, bool invert) noexcept;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    float targetGain() const noexcept;

    kvb::FloatParameter& gain;
    kvb::FloatParameter& gainExtended;
    kvb::BoolParameter& invert;
    kvb::BoolParameter& extend;
    juce::dsp::Gain<float> ramp;
};
} // namespace zbd
