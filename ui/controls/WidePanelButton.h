#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A wide list-row button (the About page's links): its text is the caption at the left, an
    icon glyph sits at the right, corners are rounded except on connected edges, so stacked
    rows form one group. */
class WidePanelButton : public juce::TextButton
{
public:
    /** The glyph and its height in pixels; the owner sets the caption as the button text. */
    WidePanelButton (const juce::String& glyph, int glyphHeight);
    ~WidePanelButton() override;

    /** The colour id the glyph is drawn in; 32 (panel text) by default. */
    void setGlyphColourId (int colourId);

    /** Where the caption and the glyph are drawn for a size. */
    static juce::Rectangle<int> getCaptionArea (int width, int height);
    static juce::Rectangle<int> getGlyphArea (int width, int height);

    void paint (juce::Graphics&) override;

private:
    juce::String glyph;
    int glyphHeight;
    int glyphColourId = 32;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidePanelButton)
};
} // namespace cmn
