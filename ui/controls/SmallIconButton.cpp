/*
 * Draws the button's text as a single icon glyph with no button background. The colour is worked
 * out afresh at each paint from the theme and the button's state, so nothing about it is stored;
 * the rule itself is static and depends only on its arguments.
 */
#include "ui/controls/SmallIconButton.h"

#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

namespace cmn
{
SmallIconButton::SmallIconButton (const juce::String& glyph, int height)
    : juce::TextButton (glyph),
      glyphHeight (height)
{
}

SmallIconButton::~SmallIconButton() = default;

void SmallIconButton::setGlyphHeight (int height)
{
    glyphHeight = height;
    repaint();
}

juce::Colour SmallIconButton::glyphColourFor (juce::Colour textColour, juce::Colour accentColour, bool enabled, bool on, bool mouseOver)
{
    // The order ranks the states: disabled wins over on, and on wins over the mouse, so a lit
    // button does not change under it.
    if (! enabled)
        return juce::Colour (0xff808080);

    if (on)
        return accentColour;

    if (! mouseOver)
        return textColour;

    // Under the mouse each channel moves 4/9 of the way towards white.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 5 / 9); };
    // A channel of 100 becomes 255 - 155 * 5 / 9 = 169, and 255 stays 255.
    return juce::Colour (lighten (textColour.getRed()), lighten (textColour.getGreen()), lighten (textColour.getBlue()), textColour.getAlpha());
}

juce::Colour SmallIconButton::getGlyphColour()
{
    return glyphColourFor (findColour ((int) ThemeColourId::toolbarText), findColour ((int) ThemeColourId::toolbarActiveText),
                           isEnabled(), getToggleState(), isMouseOver (false));
}

void SmallIconButton::paint (juce::Graphics& g)
{
    drawIconGlyph (g, getButtonText(), getLocalBounds(), getGlyphColour(), glyphHeight);
}
} // namespace cmn
