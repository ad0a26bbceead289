#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A bare icon button (the search field's clear button): its text is an icon glyph, drawn in the
    theme's toolbar text colour, lighter under the mouse, in the accent colour when on. */
class SmallIconButton : public juce::TextButton
{
public:
    /** A button showing the glyph at the given height in pixels. */
    SmallIconButton (const juce::String& glyph, int glyphHeight);
    ~SmallIconButton() override;

    void setGlyphHeight (int height);
    int getGlyphHeight() const noexcept { return glyphHeight; }

    /** The colour the glyph is drawn in for the button's current state. */
    juce::Colour getGlyphColour();

    /** The colour rule: grey when disabled, the accent when on, the text colour moved towards
        white under the mouse, else the text colour. */
    static juce::Colour glyphColourFor (juce::Colour textColour, juce::Colour accentColour, bool enabled, bool on, bool mouseOver);

    void paint (juce::Graphics&) override;

private:
    int glyphHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallIconButton)
};
} // namespace cmn
