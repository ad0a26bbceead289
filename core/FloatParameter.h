#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "core/ModParameterMixin.h"

#include <optional>

namespace kvb
{
/** A float parameter with the modulation mix-in; subclasses differ only in range and texts.
    A text's value is limited to the range; a text that holds no value (textToValue gives
    nothing) reads as the current value, so that a host or a field given "x" changes nothing. */
class FloatParameter : public juce::AudioParameterFloat,
                       public ParamUtils::ModParameterMixin
{
public:
    using ValueToText = std::function<juce::String (float)>;
    using TextToValue = std::function<std::optional<float> (const juce::String&)>;

    FloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                    juce::NormalisableRange<float> valueRange, float defaultValue,
                    ValueToText valueToText, TextToValue textToValue);

    /** The constructor's default converted to 0..1. */
    float getDefaultValue() const override { return normalisedDefault; }

    /** The current value with the modulation offset applied in normalised units. */
    float getModulatedValue() const noexcept;

    bool supportsModulation() const override { return true; }
    void setModulationOffset (double offset) override { modulationOffset.store ((float) offset); }

private:
    float normalisedDefault;
    juce::NormalisableRange<float> modulationRange;
    std::atomic<float> modulationOffset { 0.0f };
};

/** 0..1 (or -1..1) shown as a whole percentage. */
class PercentParameter : public FloatParameter
{
public:
    PercentParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                      float defaultValue, bool bipolar = false);
};

/** A level fader: position 0..1 on a logarithmic law, shown in dB. */
class VolumeFaderParameter : public FloatParameter
{
public:
    VolumeFaderParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                          float minDb, float maxDb, float defaultDb);

    /** Fader position of a dB value: 0 at or below minDb, else e^((dB - maxDb) * 0.05). */
    static float positionForDb (float db, float minDb, float maxDb) noexcept;
    /** dB value of a fader position: 20 ln(p) + maxDb, or minDb for p <= 0. */
    static float dbForPosition (float position, float minDb, float maxDb) noexcept;
    /** Linear gain of a fader position; exactly 0 at or below minDb. */
    static float gainForPosition (float position, float minDb, float maxDb) noexcept;
    /** The fader's text: "0 dB", "-inf" or a signed value with one decimal. */
    static juce::String textForPosition (float position, float minDb, float maxDb);
    /** The position a fader snaps to: its level rounded to 0.1 dB, exactly 0 dB within 0.15 dB
        of it, 0 at or below minDb. */
    static double snapPosition (double position, float minDb, float maxDb);

    const float minDb, maxDb;
};

/** Range in dB, shown with two decimals. */
class GainDBParameter : public FloatParameter
{
public:
    using FloatParameter::FloatParameter;
};

/** Frequency range with centre skew, shown in Hz or kHz. */
class FreqHzParameter : public FloatParameter
{
public:
    using FloatParameter::FloatParameter;
};

/** Time range, shown in ms or s. */
class TimeMsParameter : public FloatParameter
{
public:
    using FloatParameter::FloatParameter;
};
} // namespace kvb
