/*
 * Paints a list-row button as a rounded outline with a caption at the left and an optional glyph
 * at the right. paint() takes both rectangles from the static area functions, which depend on the
 * size alone, so the layout can be asked for without a button.
 */
#include "ui/controls/WidePanelButton.h"

#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

namespace cmn
{
WidePanelButton::WidePanelButton (const juce::String& glyphToUse, int height)
    : glyph (glyphToUse),
      glyphHeight (height)
{
}

WidePanelButton::~WidePanelButton() = default;

void WidePanelButton::setGlyphColourId (int colourId)
{
    glyphColourId = colourId;
    repaint();
}

juce::Rectangle<int> WidePanelButton::getCaptionArea (int width, int height)
{
    return { 12, 2, juce::jmax (0, width - 24), juce::jmax (0, height - 4) };
}

juce::Rectangle<int> WidePanelButton::getGlyphArea (int width, int height)
{
    // Right-aligned 12 px from the edge; a row too narrow for it collapses at the caption's start.
    const auto glyphWidth = juce::jmin (24, juce::jmax (0, width - 24));
    // A width of 200 gives a 24 px glyph area at x = 164; a width of 30 leaves 6 px at x = 12.
    return { juce::jmax (12, width - 12 - glyphWidth), 2, glyphWidth, juce::jmax (0, height - 4) };
}

void WidePanelButton::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto left = isConnectedOnLeft(), right = isConnectedOnRight();
    const auto top = isConnectedOnTop(), bottom = isConnectedOnBottom();

    // The half-pixel inset keeps the 1 px stroke inside the bounds. A corner stays round only when
    // neither of its two edges is connected.
    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 8.0f, 8.0f,
                                 ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    g.setColour (findColour ((int) (isMouseOver() ? ThemeColourId::panelBackgroundActive : ThemeColourId::panelForeground)));
    g.fillPath (outline);
    g.setColour (findColour ((int) ThemeColourId::popupMenuOutline));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    drawDefaultText (g, getButtonText(), getCaptionArea (w, h), findColour ((int) ThemeColourId::panelText),
                     juce::Justification::centredLeft);

    if (glyph.isNotEmpty())
        drawIconGlyph (g, glyph, getGlyphArea (w, h), findColour (glyphColourId), glyphHeight);
}
} // namespace cmn
