/*
 * Turns tooltip strings into styled text. One path replaces character codes token by token; the
 * other splits text into lines, gives a bracketed name a bold run and the rest a regular one, and
 * lays the runs out.
 */
#include "ui/look/TooltipText.h"

#include "ui/look/Fonts.h"

namespace cmn
{
namespace
{
constexpr float tooltipTextHeight = 14.0f;
constexpr float tooltipLayoutWidth = 1000.0f;

juce::Font tooltipFont (FontStyle style)
{
    // Without a Fonts instance the text still gets a usable font of the same height.
    if (auto* fonts = Fonts::getInstance())
        return fonts->getFont (style, tooltipTextHeight);

    return juce::Font (tooltipTextHeight);
}

/** The character a "#" token stands for, or 0 when the token is not one. */
juce::juce_wchar characterOfToken (const juce::String& token)
{
    if (! token.startsWithChar ('#') || token.length() < 2)
        return 0;

    const auto digits = token.substring (1);

    if (! digits.containsOnly ("0123456789abcdefABCDEF"))
        return 0;

    // Only the low 16 bits count, so "#10041" gives 0x0041, the same "A" as "#41".
    const auto code = (juce::juce_wchar) (digits.getHexValue64() & 0xffff);

    // A zero would end the string and a lone surrogate half is no character.
    if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
        return 0;

    return code;
}
} // namespace

juce::String expandCharacterCodes (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " ", {});

    for (auto& token : tokens)
        if (const auto character = characterOfToken (token); character != 0)
            token = juce::String::charToString (character);

    return tokens.joinIntoString (" ").trimEnd();
}

juce::AttributedString createTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString runs;
    runs.setJustification (juce::Justification::centredLeft);

    juce::StringArray lines;
    lines.addLines (text);

    const auto bold = tooltipFont (2);
    const auto regular = tooltipFont (0);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        // Each line but the last carries its own break, so the layout gets no empty line at the
        // end.
        const auto lineBreak = i + 1 < lines.size() ? juce::String ("\n") : juce::String();
        const auto open = line.indexOfChar ('(');
        // The search starts behind the opening bracket, and a missing bracket gives -1, which
        // sends the line to the plain branch. "(Gain) Output level" yields "Gain:" and " Output
        // level".
        const auto close = open >= 0 ? line.indexOfChar (open + 1, ')') : -1;

        if (close > open)
        {
            runs.append (line.substring (open + 1, close) + ":", bold, colour);
            runs.append (line.substring (close + 1) + lineBreak, regular, colour);
        }
        else
        {
            runs.append (line + lineBreak, regular, colour);
        }
    }

    return runs;
}

juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::TextLayout layout;
    layout.createLayout (createTooltipText (text, colour), tooltipLayoutWidth);
    return layout;
}
} // namespace cmn
