#pragma once

#include "ui/controls/SmallIconButton.h"

namespace cmn
{
/** A one-line search field with a clear button at its right end: a rounded background in a
    theme colour, an accent ring while it has the keyboard focus, and its text-when-empty
    drawn dimmed whenever it holds no text. Escape hands the focus to the parent. */
class SearchEditor : public juce::TextEditor
{
public:
    SearchEditor();
    ~SearchEditor() override;

    /** The theme colour id of the rounded background (4, the toolbar hover colour, by default). */
    int backgroundColourId = 4;

    SmallIconButton& getClearButton() noexcept { return clearButton; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    SmallIconButton clearButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditor)
};
} // namespace cmn
