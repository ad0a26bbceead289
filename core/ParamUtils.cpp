/*
 * Converts parameter values to display text and typed text back to values, and builds the
 * parameters that use these pairs. The unit readers get their number from leadingNumber() through
 * floatFromText(), pass on an empty result, and otherwise scale where the unit needs it, without
 * clamping to a range. The builders hand a range and a text pair to append(), which stores the
 * parameter in the caller's list.
 */
#include "core/ParamUtils.h"

#include <cmath>

namespace kvb::ParamUtils
{
std::optional<double> leadingNumber (const juce::String& text)
{
    // The framework's reader leaves the pointer at the first blank-free character when it finds
    // no number there, and reads 0 for it.
    auto p = text.getCharPointer();
    const auto start = p.findEndOfWhitespace();
    const auto value = juce::CharacterFunctions::readDoubleValue (p);

    // The moved pointer tells the real 0 of "0 dB" from the 0 read for "x".
    if (p == start || std::isnan (value))
        return std::nullopt;
    return value;
}

std::optional<float> floatFromText (const juce::String& text)
{
    if (const auto number = leadingNumber (text))
        return (float) *number;
    return std::nullopt;
}

// A ValueTree is a handle to shared data, so the caller's own tree loses these properties too.
// Only direct children are looked at.
juce::ValueTree withoutNonFiniteValues (juce::ValueTree parameterState)
{
    for (auto child : parameterState)
        if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);
    return parameterState;
}

juce::String textWithTwoDecimals (float value)
{
    return juce::String (value, 2);
}

float centreSkew (float min, float max, float centre)
{
    // Solves ((centre - min) / (max - min)) ^ skew = 0.5: for 0..100 with centre 25 the skew is
    // 0.5, as 0.25 ^ 0.5 = 0.5. The centre must lie strictly between min and max.
    return std::log (0.5f) / std::log ((centre - min) / (max - min));
}

juce::String timeMsToText (float ms)
{
    return ms < 1000.0f ? juce::String (ms, 2) + " ms" : juce::String (ms / 1000.0f, 2) + " s";
}

std::optional<float> timeMsFromText (const juce::String& text)
{
    auto v = floatFromText (text);
    // The blank before the s keeps "250 ms" from being read as seconds; "1.5 s" gives 1500.
    if (v && (text.endsWith (" s") || text.endsWith (" S") || text.endsWith (" seconds") || text.endsWith (" Seconds")))
        *v *= 1000.0f;
    return v;
}

juce::String freqHzToText (float hz)
{
    return hz <= 1000.0f ? juce::String (hz, 2) + " Hz" : juce::String (hz / 1000.0f, 2) + " kHz";
}

std::optional<float> freqHzFromText (const juce::String& text)
{
    auto v = floatFromText (text);
    if (v && (text.endsWith ("k") || text.endsWith ("kHz") || text.endsWith ("khz")))
        *v *= 1000.0f;
    return v;
}

juce::String gainDbToText (float db)
{
    return juce::String (db, 2) + " dB";
}

// The cast drops the fraction, so 0.999 shows as 99%.
juce::String percentToText (float value)
{
    return juce::String ((int) (value * 100.0f)) + "%";
}

std::optional<float> percentFromText (const juce::String& text)
{
    auto v = floatFromText (text);
    if (v)
        *v /= 100.0f;
    return v;
}

// The returned pointer stays valid as the list grows, since only the owning unique_ptr moves.
template <typename Param, typename... Args>
static Param* append (ParameterList& list, Args&&... args)
{
    auto p = std::make_unique<Param> (std::forward<Args> (args)...);
    auto* raw = p.get();
    list.push_back (std::move (p));
    return raw;
}

TimeMsParameter* addTimeMsParameter (ParameterList& list, const juce::ParameterID& id, const juce::String& name,
                                     juce::NormalisableRange<float> range, float defaultMs)
{
    return append<TimeMsParameter> (list, id, name, range, defaultMs, timeMsToText, timeMsFromText);
}

GainDBParameter* addGainDBParameter (ParameterList& list, const juce::ParameterID& id, const juce::String& name,
                                     float minDb, float maxDb, float defaultDb, float centreDb)
{
    // A centre of -1000 or lower means no centre and leaves the travel linear.
    juce::NormalisableRange<float> range (minDb, maxDb, 0.0f,
                                          centreDb > -1000.0f ? centreSkew (minDb, maxDb, centreDb) : 1.0f);
    return append<GainDBParameter> (list, id, name, range, defaultDb, gainDbToText, floatFromText);
}

// Takes the centre before the default, the reverse of addGainDBParameter(); swapped floats would
// still compile.
FreqHzParameter* addFreqHzParameter (ParameterList& list, const juce::ParameterID& id, const juce::String& name,
                                     float minHz, float maxHz, float centreHz, float defaultHz)
{
    juce::NormalisableRange<float> range (minHz, maxHz, 0.0f, centreSkew (minHz, maxHz, centreHz));
    return append<FreqHzParameter> (list, id, name, range, defaultHz, freqHzToText, freqHzFromText);
}
} // namespace kvb::ParamUtils
