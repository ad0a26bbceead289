/*
 * Float parameters that convert to and from text through supplied functions and can be read with a
 * modulation offset added. The volume fader stores a position from 0 to 1 instead of a level:
 * position = exp((dB - maximum) / 20), with everything at or below the minimum level put at 0. Its
 * static functions convert between position, level, gain and text by that one law, so a change to
 * it must be made in positionForDb(), dbForPosition() and snapPosition() together.
 */
#include "core/FloatParameter.h"
#include "core/ParamUtils.h"

namespace kvb
{
// The default is snapped before it is normalised: in a range of 0 to 10 with steps of 1, a default
// of 3.4 is kept as 0.3.
FloatParameter::FloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                juce::NormalisableRange<float> valueRange, float defaultValue,
                                ValueToText valueToText, TextToValue textToValue)
    : juce::AudioParameterFloat (parameterId, parameterName, valueRange, defaultValue,
                                 juce::AudioParameterFloatAttributes()
                                     .withStringFromValueFunction ([valueToText] (float v, int) { return valueToText (v); })
                                     .withValueFromStringFunction ([this, textToValue, valueRange] (const juce::String& t)
                                                                  {
                                                                      // A value outside the range lands on the nearer end.
                                                                      if (const auto v = textToValue (t))
                                                                          return juce::jlimit (valueRange.start, valueRange.end, *v);
                                                                      // Unreadable text gives the current value, which
                                                                      // leaves the parameter as it was.
                                                                      return get();
                                                                  })),
      normalisedDefault (valueRange.convertTo0to1 (valueRange.snapToLegalValue (defaultValue))),
      modulationRange (valueRange)
{
}

float FloatParameter::getModulatedValue() const noexcept
{
    // The offset is added in normalised units and the sum limited: in a linear range of 0 to 10, a
    // value of 8 with an offset of 0.5 gives 1.3, hence 1 and 10.
    auto n = modulationRange.convertTo0to1 (get()) + modulationOffset.load (std::memory_order_relaxed);
    return modulationRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, n));
}

//==============================================================================
PercentParameter::PercentParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                    float defaultValue, bool bipolar)
    : FloatParameter (parameterId, parameterName, { bipolar ? -1.0f : 0.0f, 1.0f }, defaultValue,
                      ParamUtils::percentToText, ParamUtils::percentFromText)
{
}

//==============================================================================
VolumeFaderParameter::VolumeFaderParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                            float minDbIn, float maxDbIn, float defaultDb)
    : FloatParameter (parameterId, parameterName,
                      { positionForDb (minDbIn, minDbIn, maxDbIn), positionForDb (maxDbIn, minDbIn, maxDbIn) },
                      positionForDb (defaultDb, minDbIn, maxDbIn),
                      [minDbIn, maxDbIn] (float p) { return textForPosition (p, minDbIn, maxDbIn); },
                      // Typed text is a level in dB ("-6", "-6 dB"), never a raw position.
                      [minDbIn, maxDbIn] (const juce::String& t) -> std::optional<float>
                      {
                          auto trimmed = t.trim();
                          // Tested before the number is parsed, so the fader's own text for
                          // silence reads back as position 0.
                          if (trimmed.startsWithIgnoreCase ("-inf"))
                              return 0.0f;
                          if (const auto db = ParamUtils::floatFromText (trimmed))
                              return positionForDb (*db, minDbIn, maxDbIn);
                          return std::nullopt;
                      }),
      minDb (minDbIn),
      maxDb (maxDbIn)
{
}

float VolumeFaderParameter::positionForDb (float db, float minDbIn, float maxDbIn) noexcept
{
    // The law alone would not reach 0: with -60 to +6 dB it still gives about 0.037 at the
    // minimum.
    if (db <= minDbIn)
        return 0.0f;
    // With a maximum of +6 dB, 0 dB sits at exp(-0.3), about 0.74; levels above the maximum stay
    // at 1.
    return juce::jmin (1.0f, std::exp ((db - maxDbIn) * 0.05f));
}

float VolumeFaderParameter::dbForPosition (float position, float minDbIn, float maxDbIn) noexcept
{
    // The logarithm has no finite value at 0. A small position can give less than the minimum
    // (0.01 gives about -86 dB with a maximum of +6), so callers treat anything at or below the
    // minimum as silence.
    return position > 0.0f ? 20.0f * std::log (position) + maxDbIn : minDbIn;
}

float VolumeFaderParameter::gainForPosition (float position, float minDbIn, float maxDbIn) noexcept
{
    // Silent at the bottom of the fader, so the law stays monotonic down to 0.
    auto db = dbForPosition (position, minDbIn, maxDbIn);
    return db > minDbIn ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

juce::String VolumeFaderParameter::textForPosition (float position, float minDbIn, float maxDbIn)
{
    auto db = dbForPosition (position, minDbIn, maxDbIn);
    // Keeps tiny levels from showing as "+0.0 dB" or "-0.0 dB".
    if (std::abs (db) < 0.1f)
        return "0 dB";
    if (db <= minDbIn)
        return "-inf";
    return (db >= 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

double VolumeFaderParameter::snapPosition (double position, float minDbIn, float maxDbIn)
{
    // Rounds to tenths of a dB, then pulls a remaining 0.1 to zero: with a maximum of +6 dB,
    // position 0.745 is about 0.11 dB, rounds to 0.1 and snaps to 0 dB, about 0.741. A level of
    // 0.2 dB stays.
    auto db = std::round (dbForPosition ((float) position, minDbIn, maxDbIn) * 10.0) / 10.0;
    if (std::abs (db) <= 0.15)
        db = 0.0;
    // Tested after rounding, so with a minimum of -60 dB a level of -59.96 also drops to the
    // bottom.
    if (db <= minDbIn)
        return 0.0;
    return std::exp ((db - maxDbIn) * 0.05);
}
} // namespace kvb
