/*
 * Paints a toolbar button as one centred line of icon and title. The background appears under the
 * mouse or while the toggle state is on, and the toggle state alone picks the darker shade, so a
 * page button that is on looks the same hovered or not.
 */
#include "ui/controls/SettingsToolbarButton.h"

#include "ui/controls/IconFont.h"
#include "ui/look/ColourTable.h"

namespace cmn
{
namespace
{
constexpr float textHeight = 13.5f;
}

SettingsToolbarButton::SettingsToolbarButton (const juce::String& glyphToUse, const juce::String& titleToUse)
    : glyph (glyphToUse),
      title (titleToUse)
{
}

SettingsToolbarButton::~SettingsToolbarButton() = default;

void SettingsToolbarButton::paint (juce::Graphics& g)
{
    // The sides are clamped at 0, so a button under 4 wide or 8 high gets an empty area, not a
    // negative one.
    const juce::Rectangle<int> area (2, 4, juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - 8));

    if (isMouseOver() || getToggleState())
    {
        auto background = findColour ((int) ThemeColourId::toolbarHover);

        // The page shown is a shade darker than a hovered one.
        if (getToggleState())
        {
            // A channel of 205 becomes 200; alpha is kept.
            const auto darken = [] (juce::uint8 c) { return (juce::uint8) (c * 40 / 41); };
            background = juce::Colour (darken (background.getRed()), darken (background.getGreen()),
                                       darken (background.getBlue()), background.getAlpha());
        }

        g.setColour (background);
        g.fillRoundedRectangle (area.toFloat(), 5.0f);
    }

    const auto textColour = findColour ((int) ThemeColourId::toolbarText);
    auto* fonts = Fonts::getInstance();
    juce::AttributedString caption;
    caption.setJustification (juce::Justification::centred);
    caption.append (glyph, getIconFont (textHeight), textColour);
    // Without a Fonts instance the title falls back to the default typeface.
    caption.append ("  " + title, fonts != nullptr ? fonts->getFont (1, textHeight) : juce::Font (textHeight), textColour);
    caption.draw (g, area.toFloat());
}
} // namespace cmn
