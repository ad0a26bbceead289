#include "ui/controls/MainToolbarButton.h"

#include "ui/controls/IconFont.h"
#include "ui/look/ColourTable.h"
#include "ui/look/KeysOnClick.h"

namespace cmn
{
MainToolbarButton::MainToolbarButton()
{
    // It draws no focus, so keys must not reach it: Return would click it unseen.
    setWantsKeyboardFocus (false);
    // Left to the framework, a click would hand the keys to the first sibling that takes them,
    // the preset selector, whose arrows then load presets; or leave them there. The editor takes
    // them instead (mouseDown), as on a click on a knob.
    setMouseClickGrabsKeyboardFocus (false);
}

MainToolbarButton::~MainToolbarButton() = default;

void MainToolbarButton::mouseDown (const juce::MouseEvent& e)
{
    giveKeysToHolderAbove (*this);
    juce::TextButton::mouseDown (e);
}

void MainToolbarButton::setGlyphScale (float scale)
{
    glyphScale = scale;
    repaint();
}

juce::String MainToolbarButton::getTooltip()
{
    const auto tooltip = juce::TextButton::getTooltip();

    if (tooltip.isNotEmpty())
        return tooltip;

    if (undo)
        return "Undo";

    return redo ? "Redo" : juce::String();
}

void MainToolbarButton::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Rectangle<int> area (3, 4, juce::jmax (0, w - 6), juce::jmax (0, h - 8));

    const auto background = isOver() || isDown() || getToggleState() ? findColour ((int) ThemeColourId::toolbarHover)
                                                                      : juce::Colours::transparentBlack;
    g.setColour (background);
    g.fillRoundedRectangle (area.toFloat(), 5.0f);

    auto glyphColour = findColour ((int) (getToggleState() ? ThemeColourId::toolbarActiveText : ThemeColourId::toolbarText));

    if (! isEnabled())
        glyphColour = glyphColour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (glyphColour.getAlpha() * 0.5f)));

    g.setColour (glyphColour);
    g.setFont (getIconFont ((float) h * glyphScale / 2.7f));
    g.drawText (getButtonText(), area, juce::Justification::centred, true);
}
} // namespace cmn
