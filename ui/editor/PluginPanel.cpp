/*
 * Fills two opaque editor panels with their background colour and places what lies in them. One
 * leaves its layout to a callback; the other places its own close button, which hides the panel.
 */
#include "ui/editor/PluginPanel.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Drawables.h"

namespace cmn
{
PluginPanel::PluginPanel (PluginEditor& owner)
    : editor (owner)
{
    setOpaque (true);
    // resized() runs from here while layoutCallback is still empty, so a callback assigned later
    // is first used at the next size change.
    setSize (250, 250);
}

PluginPanel::~PluginPanel() = default;

void PluginPanel::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::toolbarBackground));
}

void PluginPanel::resized()
{
    if (layoutCallback)
        layoutCallback (*this, getLocalBounds());
}

//==============================================================================
PluginRightPanel::PluginRightPanel (PluginEditor& owner)
    : editor (owner)
{
    setOpaque (true);

    closeButton = createDrawableButton (64012, juce::Colour (0xff708499), juce::Colour (0xfffcfcfc),
                                        juce::Colour (0xff708499), juce::Colour (0x80708499), juce::Colour (0xff6ab2f2));
    closeButton->setOpaque (false);
    closeButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xffff0000));
    closeButton->setEdgeIndent (7);
    closeButton->onClick = [this] { setVisible (false); };
    addAndMakeVisible (*closeButton);
    // Must follow the creation of closeButton: setSize() calls resized(), which dereferences it.
    // At 250 wide the button starts at x 222 and ends 2 pixels from the right edge.
    setSize (250, 250);
}

PluginRightPanel::~PluginRightPanel() = default;

void PluginRightPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff17212b));
}

void PluginRightPanel::resized()
{
    closeButton->setBounds (getWidth() - 28, 2, 26, 26);
}
} // namespace cmn
