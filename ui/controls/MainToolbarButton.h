#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** The toolbar's icon button: its text is an icon glyph, drawn in the icon font on a rounded
    hover background. The undo and redo flags give it a tooltip when none is set. */
class MainToolbarButton : public juce::TextButton
{
public:
    MainToolbarButton();
    ~MainToolbarButton() override;

    /** Marks the button as the undo or redo button. */
    void setUndo (bool isUndo) noexcept { undo = isUndo; }
    void setRedo (bool isRedo) noexcept { redo = isRedo; }

    /** Glyph height = button height x scale / 2.7; 1.0 by default. */
    void setGlyphScale (float scale);
    float getGlyphScale() const noexcept { return glyphScale; }

    /** The tooltip when one is set; else "Undo" for the undo button, "Redo" for the redo button,
        else empty. */
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;

    /** Gives the keys to the editor (or the nearest ancestor that takes them), then presses. */
    void mouseDown (const juce::MouseEvent&) override;

private:
    bool undo = false, redo = false;
    float glyphScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbarButton)
};
} // namespace cmn
