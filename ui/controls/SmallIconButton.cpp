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

juce::Colour SmallIconButton::getGlyphColour()
{
    if (! isEnabled())
        return juce::Colour (0xff808080);

    if (getToggleState())
        return findColour ((int) ThemeColourId::toolbarActiveText);

    const auto base = findColour ((int) ThemeColourId::toolbarText);

    if (! isMouseOver (false))
        return base;

    // Under the mouse each channel moves 4/9 of the way towards white.
    const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 5 / 9); };
    return juce::Colour (lighten (base.getRed()), lighten (base.getGreen()), lighten (base.getBlue()), base.getAlpha());
}

void SmallIconButton::paint (juce::Graphics& g)
{
    drawIconGlyph (g, getButtonText(), getLocalBounds(), getGlyphColour(), glyphHeight);
}
} // namespace cmn
