/*
 * Draws a label and, straight after it, a value in one row; getLabelWidth measures the label, and
 * paint takes that width as the border between the two texts.
 */
#include "ui/editor/LabelValueLine.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

namespace kvb
{
LabelValueLine::LabelValueLine (const juce::String& l, const juce::String& v, float height)
    : label (l), value (v), fontHeight (height)
{
}

void LabelValueLine::setValue (const juce::String& newValue)
{
    value = newValue;
    repaint();
}

int LabelValueLine::getLabelWidth() const
{
    const auto font = cmn::Fonts::getSharedInstance()->getFont (1, fontHeight);
    // Rounded up so the label is not cut short: a text 40.2 wide gets 41 pixels. The cap keeps the
    // width left for the value from going below 0.
    return juce::jmin (getWidth(), juce::roundToInt (std::ceil (font.getStringWidthFloat (label + " "))));
}

void LabelValueLine::paint (juce::Graphics& g)
{
    g.setFont (cmn::Fonts::getSharedInstance()->getFont (1, fontHeight));
    const auto w = getLabelWidth();
    g.setColour (findColour ((int) ThemeColourId::toolbarBackground));
    g.drawText (label + " ", 0, 0, w, getHeight(), juce::Justification::centredLeft, true);
    g.setColour (findColour ((int) ThemeColourId::toolbarText));
    g.drawText (value, w, 0, getWidth() - w, getHeight(), juce::Justification::centredLeft, true);
}
} // namespace kvb
