#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A page button of the settings window: an icon glyph and the page title, on a rounded
    background while hovered or on. The settings window makes the buttons one radio group. */
class SettingsToolbarButton : public juce::TextButton
{
public:
    SettingsToolbarButton (const juce::String& glyph, const juce::String& title);
    ~SettingsToolbarButton() override;

    const juce::String& getGlyph() const noexcept { return glyph; }
    const juce::String& getTitle() const noexcept { return title; }

    void paint (juce::Graphics&) override;

private:
    juce::String glyph, title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsToolbarButton)
};
} // namespace cmn
