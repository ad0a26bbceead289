#pragma once

#include "core/FloatParameter.h"
#include "core/BoolParameter.h"

#include <optional>

namespace kvb::ParamUtils
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

/** The number at the start of a text (after any blanks), read as the framework reads numbers:
    "-12 dB" gives -12, "1e9" 1e9 and "-inf" minus infinity. Nothing when the text does not
    start with a number ("x", "", "-"), nor for "nan", which is no value to set. */
std::optional<double> leadingNumber (const juce::String& text);
/** The leading number as a float (huge numbers become infinities), or nothing. */
std::optional<float> floatFromText (const juce::String& text);
/** The value with exactly two decimals and no unit. */
juce::String textWithTwoDecimals (float value);

/** A parameter state (children with "value" properties) without the values that are not
    finite numbers, so their parameters take their defaults when it is restored: such a value
    passes the ranges unclamped and would keep the audio non-finite for good. */
juce::ValueTree withoutNonFiniteValues (juce::ValueTree parameterState);

/** Skew that puts centre at the middle of the travel of min..max. */
float centreSkew (float min, float max, float centre);

/** Builders: each creates the parameter, appends it to the list and returns it. */
TimeMsParameter* addTimeMsParameter (ParameterList& list, const juce::ParameterID& id, const juce::String& name,
                                     juce::NormalisableRange<float> range, float defaultMs);
GainDBParameter* addGainDBParameter (ParameterList& list, const juce::ParameterID& id, const juce::String& name,
                                     float minDb, float maxDb, float defaultDb, float centreDb);
FreqHzParameter* addFreqHzParameter (ParameterList& list, const juce::ParameterID& id, const juce::String& name,
                                     float minHz, float maxHz, float centreHz, float defaultHz);

/** Texts of the unit classes, also used directly by tests. A text without a leading number
    gives nothing. */
juce::String timeMsToText (float ms);
std::optional<float> timeMsFromText (const juce::String& text);
juce::String freqHzToText (float hz);
std::optional<float> freqHzFromText (const juce::String& text);
juce::String gainDbToText (float db);
juce::String percentToText (float value);
std::optional<float> percentFromText (const juce::String& text);
} // namespace kvb::ParamUtils
