/*
 * Checks how parameters turn values into text, text into values, and fader positions into gains,
 * first on parameters made alone and then on those of a whole processor. Two scales meet here: a
 * parameter's own unit, such as dB or Hz, and the host's position from 0 to 1, which getText takes
 * and getValueForText returns. For the volume fader the position is itself the value, and its
 * level is 20 ln (position) + 6 dB, silent at -96 dB and below.
 */
#include <gtest/gtest.h>
#include "core/ParamUtils.h"
#include "core/ZembrikProcessor.h"
#include "core/ParamIds.h"

#include <limits>
#include <optional>

using namespace kvb;
using namespace kvb::ParamUtils;

namespace
{
struct TextCase
{
    float value;
    const char* text;
};

// Takes the value in the parameter's own unit and asks through the base class, as a host does. The
// text therefore also passes through the range's conversion to a position and back.
template <typename Param>
juce::String textOf (Param& p, float value)
{
    return static_cast<juce::AudioProcessorParameter&> (p).getText (p.convertTo0to1 (value), 100);
}
juce::String faderText (juce::AudioProcessorParameter& p, float position) { return p.getText (position, 100); }
float valueForText (juce::AudioProcessorParameter& p, const juce::String& text) { return p.getValueForText (text); }
} // namespace

TEST (ParameterTexts, PercentTimeFrequencyGainAndFader)
{
    PercentParameter percent ({ "p", 1 }, "P", 0.5f, true);
    // Percentages are cut, not rounded: 0.999 gives 99%, and 100% appears only at the full value.
    for (auto c : std::initializer_list<TextCase> { { 0.999f, "99%" }, { -0.25f, "-25%" }, { 1.0f, "100%" } })
        EXPECT_EQ (textOf (percent, c.value), c.text) << c.value;

    ParameterList list;
    auto* time = addTimeMsParameter (list, { "t", 1 }, "T", { 0.0f, 5000.0f }, 10.0f);
    for (auto c : std::initializer_list<TextCase> { { 999.99f, "999.99 ms" }, { 1000.0f, "1.00 s" } })
        EXPECT_EQ (textOf (*time, c.value), c.text) << c.value;

    auto* freq = addFreqHzParameter (list, { "f", 1 }, "F", 20.0f, 20000.0f, 1000.0f, 1000.0f);
    // 1000 itself stays in Hz, while a time of 1000 ms already changes to seconds.
    for (auto c : std::initializer_list<TextCase> { { 1000.0f, "1000.00 Hz" }, { 1500.0f, "1.50 kHz" } })
        EXPECT_EQ (textOf (*freq, c.value), c.text) << c.value;

    auto* gain = addGainDBParameter (list, { "g", 1 }, "G", -24.0f, 24.0f, 0.0f, -1000.0f);
    for (auto c : std::initializer_list<TextCase> { { -6.0f, "-6.00 dB" }, { 0.0f, "0.00 dB" } })
        EXPECT_EQ (textOf (*gain, c.value), c.text) << c.value;

    VolumeFaderParameter fader ({ "v", 1 }, "V", -96.0f, 6.0f, 0.0f);
    // 0.7408182 is e^-0.3, so 20 * -0.3 + 6 = 0 dB. 0.74 lies at -0.02 dB and loses its sign and
    // decimals, while 0.745 at +0.11 dB keeps them. 0.0060967 is e^-5.1, exactly the -96 dB floor,
    // and already reads as -inf.
    for (auto c : std::initializer_list<TextCase> { { 1.0f, "+6.0 dB" }, { 0.7408182f, "0 dB" }, { 0.74f, "0 dB" },
                                                   { 0.745f, "+0.1 dB" }, { 0.5f, "-7.9 dB" }, { 0.01f, "-86.1 dB" },
                                                   { 0.0f, "-inf" }, { 0.0060967f, "-inf" } })
        EXPECT_EQ (faderText (fader, c.value), c.text) << c.value;
}

TEST (ParameterTexts, TextToValue)
{
    struct ParseCase
    {
        std::function<std::optional<float> (const juce::String&)> parse;
        const char* text;
        std::optional<float> expected;
    };

    // An empty expectation means that no number was found. The unit's spelling counts: "0.5 s" is
    // in seconds, but "1.5s" without a space stays 1.5 ms, and "2 KHZ" with a capital K stays 2
    // Hz. The percent reader ignores what follows the number, so " -12 dB" gives -0.12.
    const std::vector<ParseCase> cases {
        { percentFromText, "50%", 0.5f },
        { percentFromText, "50", 0.5f },
        { percentFromText, " -12 dB", -0.12f },
        { percentFromText, "abc", std::nullopt },
        { percentFromText, "", std::nullopt },
        { percentFromText, "-", std::nullopt },
        { percentFromText, ".", std::nullopt },
        { percentFromText, "nan", std::nullopt },
        { floatFromText, "1e9", 1.0e9f },
        { floatFromText, "0", 0.0f },
        { floatFromText, "-inf", -std::numeric_limits<float>::infinity() },
        { timeMsFromText, "s", std::nullopt },
        { timeMsFromText, "0.5 s", 500.0f },
        { timeMsFromText, "2 Seconds", 2000.0f },
        { timeMsFromText, "1.5s", 1.5f },
        { freqHzFromText, "2k", 2000.0f },
        { freqHzFromText, "2 kHz", 2000.0f },
        { freqHzFromText, "2 KHZ", 2.0f },
    };
    for (auto& c : cases)
    {
        const auto parsed = c.parse (c.text);
        // Must stop the test on a mismatch: below, the expected value is read without a check of
        // its own.
        ASSERT_EQ (parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed)
        {
            EXPECT_FLOAT_EQ (*parsed, *c.expected) << c.text;
        }
    }
}

// What a host gets for a text, over the parameters it sees: a text with no number at its start
// reads as the parameter's current value (it changes nothing, where it used to read as 0), a
// number beyond the range as the range's end, and the number at a text's start as before.
TEST (ParameterTexts, HostTextWithoutANumberKeepsTheValueAndNumbersAreLimited)
{
    ZembrikProcessor processor;
    struct Parameter { const char* name; const char* text; float value; };
    const Parameter parameters[] = {
        { "Volume", "-12 dB", -12.0f },
        { "Tone", "30 %", 0.3f },
        { "Sustain", "30", 0.3f },
        { "In Gain", "-6 dB", 0.5488116f }, // a fader position: e^((-6 - 6) / 20)
        { "Dry/Wet Proportion", "25%", 0.25f },
    };
    const char* withoutNumber[] = { "x", "abc", "", " ", "-", ".", "dB", "nan" };

    for (const auto& p : parameters)
    {
        juce::RangedAudioParameter* parameter = nullptr;
        for (auto* candidate : processor.getParameters())
            if (candidate->getName (100) == p.name)
                parameter = dynamic_cast<juce::RangedAudioParameter*> (candidate);
        ASSERT_NE (parameter, nullptr) << p.name;

        // Neither end of the range, so a text that keeps the value can be told from one read as 0.
        parameter->setValueNotifyingHost (0.37f);
        const auto current = parameter->getValue();
        for (auto* text : withoutNumber)
            EXPECT_NEAR (parameter->getValueForText (text), current, 1.0e-5f) << p.name << " \"" << text << "\"";

        EXPECT_EQ (parameter->getValueForText ("1e9"), 1.0f) << p.name;
        EXPECT_EQ (parameter->getValueForText ("-1e9"), 0.0f) << p.name;
        // The host gets a position, which is converted back to the parameter's own unit before
        // comparing.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (p.text)), p.value, 1.0e-4f) << p.name;
    }
}

TEST (ParameterTexts, FaderTextIsReadAsDecibels)
{
    VolumeFaderParameter fader ({ "v", 1 }, "V", -96.0f, 6.0f, 0.0f);
    struct Case { const char* text; float db; };
    // The inverse of the fader's text: +3.5 dB gives e^((3.5 - 6) / 20) = 0.8825.
    for (auto c : std::initializer_list<Case> { { "-6", -6.0f }, { "-6 dB", -6.0f }, { "+3.5 dB", 3.5f }, { "0 dB", 0.0f } })
        EXPECT_NEAR (valueForText (fader, c.text), std::exp ((c.db - 6.0f) * 0.05f), 1e-5f) << c.text;

    EXPECT_EQ (valueForText (fader, "-inf"), 0.0f);
    // The formula alone would give e^-6.3 = 0.0018; at the floor and below the position is exactly
    // 0.
    EXPECT_EQ (valueForText (fader, "-120 dB"), 0.0f);
    EXPECT_EQ (valueForText (fader, "+20 dB"), 1.0f);
}

TEST (ParameterLaws, RangesSkewsAndDefaults)
{
    ParameterList list;
    // A middle value outside the range, here -1000, leaves the range linear.
    auto* linear = addGainDBParameter (list, { "a", 1 }, "A", -24.0f, 24.0f, 0.0f, -1000.0f);
    EXPECT_FLOAT_EQ (linear->getNormalisableRange().skew, 1.0f);
    // For a gain the last argument is the middle of the range; taking 6 as the middle would skew
    // it.
    auto* middle = addGainDBParameter (list, { "b", 1 }, "B", -24.0f, 24.0f, 6.0f, 0.0f);
    EXPECT_NEAR (middle->getNormalisableRange().skew, 1.0f, 1e-6f);
    // The order differs from the gain's: the middle, 640 Hz, comes before the default, 100 Hz.
    auto* freq = addFreqHzParameter (list, { "c", 1 }, "C", 20.0f, 20000.0f, 640.0f, 100.0f);
    EXPECT_NEAR (freq->convertTo0to1 (640.0f), 0.5f, 1e-4f);
    EXPECT_NEAR (freq->getDefaultValue(), freq->convertTo0to1 (100.0f), 1e-6f);

    VolumeFaderParameter fader ({ "v", 1 }, "V", -96.0f, 6.0f, 0.0f);
    EXPECT_NEAR (fader.getDefaultValue(), 0.7408182f, 1e-6f);
    EXPECT_FLOAT_EQ (fader.getModulatedValue(), fader.get());
}

TEST (ParameterLaws, FaderGainIsSilentAtTheBottomAndMonotonic)
{
    struct Case { float position; float gain; };
    // At 0.5 the level is -7.86 dB, a gain of 10^(-7.86 / 20) = 0.4044. 0.006 lies at -96.3 dB,
    // under the floor, and -1 has no logarithm, yet both must give silence.
    for (auto c : std::initializer_list<Case> { { 1.0f, 1.9952623f }, { 0.7408182f, 1.0f }, { 0.5f, 0.4044f },
                                               { 0.0f, 0.0f }, { 0.006f, 0.0f }, { -1.0f, 0.0f } })
        EXPECT_NEAR (VolumeFaderParameter::gainForPosition (c.position, -96.0f, 6.0f), c.gain, 1e-4f) << c.position;

    float previous = 0.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        auto g = VolumeFaderParameter::gainForPosition ((float) i / 1000.0f, -96.0f, 6.0f);
        // Equal neighbours are allowed, since the lowest positions, up to about 0.006, all give 0.
        EXPECT_GE (g, previous) << i;
        previous = g;
    }
}

TEST (ParameterLaws, ProcessorMapsLevelsToGains)
{
    ZembrikProcessor processor;
    struct Case { const char* id; float value; float expected; };
    // The level parameters follow the fader's law, while the dry/wet proportion passes unchanged.
    // e^-5.3 lies at 20 * -5.3 + 6 = -100 dB, under the floor, so its gain is 0.
    for (auto c : std::initializer_list<Case> { { cmn::ParamIds::inLevel, 1.0f, 1.9952623f },
                                               { cmn::ParamIds::outLevel, 0.0f, 0.0f },
                                               { cmn::ParamIds::inLevel, std::exp (-5.3f), 0.0f },
                                               { cmn::ParamIds::inLevel, 0.7408182f, 1.0f },
                                               { cmn::ParamIds::dryWet, 0.3f, 0.3f } })
        EXPECT_NEAR (processor.mapParameterValue (c.id, c.value), c.expected, 1e-4f) << c.id << " " << c.value;
}
