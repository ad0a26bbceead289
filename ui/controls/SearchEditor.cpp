/*
 * Draws a text field with its own look and puts a clear button over the right end of the text
 * editor it extends. The button empties the field through setText with notification, so listeners
 * hear of it as they would of typing. Painting runs in two passes: the background and focus ring
 * go below the text, the placeholder above it.
 */
#include "ui/controls/SearchEditor.h"

#include "ui/look/ColourTable.h"
#include "ui/look/IconGlyphs.h"

namespace cmn
{
SearchEditor::SearchEditor()
    : clearButton (IconGlyphs::clear, 12)
{
    clearButton.setAlwaysOnTop (true);
    clearButton.setWantsKeyboardFocus (false);
    clearButton.onClick = [this]
    {
        setText ({}, true);
        // Focus can be taken only by a component that is on screen, so a click triggered while the
        // field is hidden just clears the text.
        if (isShowing())
            grabKeyboardFocus();
    };
    addAndMakeVisible (clearButton);
}

SearchEditor::~SearchEditor() = default;

void SearchEditor::resized()
{
    juce::TextEditor::resized();
    // A field narrower than 30 pixels gives its whole width to the button: at 20 wide, the button
    // is 20 wide and starts at 0.
    const auto side = juce::jmin (getWidth(), 30);
    clearButton.setBounds (getWidth() - side, 0, side, getHeight());
}

void SearchEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (findColour (backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (findColour ((int) ThemeColourId::toolbarActiveText));
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 5.0f, 2.0f);
    }
}

void SearchEditor::paintOverChildren (juce::Graphics& g)
{
    const auto placeholder = getTextToShowWhenEmpty();
    if (placeholder.isEmpty() || ! isEmpty())
        return;

    const auto border = getBorder();
    g.setColour (findColour (juce::TextEditor::textColourId).withAlpha ((juce::uint8) 128));
    g.setFont (getFont().withHeight (13.0f));
    g.drawText (placeholder,
                juce::Rectangle<int> (border.getLeft() + 4, border.getTop() + 2,
                                      getWidth() - border.getLeftAndRight(), getHeight() - border.getTopAndBottom()),
                juce::Justification::centredLeft, true);
}

bool SearchEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        if (auto* parent = getParentComponent(); parent != nullptr && parent->isShowing())
            parent->grabKeyboardFocus();
        // Reported as not handled, so that Escape travels on to the parents, which may act on it
        // too.
        return false;
    }

    return juce::TextEditor::keyPressed (key);
}
} // namespace cmn
