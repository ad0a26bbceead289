#include "ui/controls/SearchEditor.h"
#include "support/MessagePump.h"
#include "unit/look/LookTestSupport.h"

namespace
{
/** A search field in a window of its own, drawn with a themed look. */
struct FieldInWindow
{
    FieldInWindow()
    {
        parent.setLookAndFeel (look.get());
        parent.setWantsKeyboardFocus (true);
        parent.setSize (240, 40);
        parent.addAndMakeVisible (field);
        field.setBounds (10, 7, 200, 26);
        field.setBorder ({ 1, 23, 5, 1 });
    }

    ~FieldInWindow()
    {
        parent.removeFromDesktop();
        parent.setLookAndFeel (nullptr);
    }

    void show()
    {
        parent.addToDesktop (0);
        parent.setVisible (true);
        kztest::runMessageLoopFor (20);
    }

    std::unique_ptr<cmn::KvLook> look = kztest::makeThemedLook();
    juce::Component parent;
    cmn::SearchEditor field;
};
} // namespace

// The clear button sits at the right end, at most 30 px wide, and stays on top.
TEST (SearchEditor, ClearButtonPlace)
{
    FieldInWindow w;
    EXPECT_EQ (w.field.getClearButton().getBounds(), juce::Rectangle<int> (170, 0, 30, 26));
    EXPECT_TRUE (w.field.getClearButton().isAlwaysOnTop());
    EXPECT_EQ (w.field.getClearButton().getButtonText(), "$");
    w.field.setSize (20, 26);
    EXPECT_EQ (w.field.getClearButton().getBounds(), juce::Rectangle<int> (0, 0, 20, 26));
}

// Clearing empties the text with a change notification and puts the focus in the field;
// Escape hands the focus to the parent and is not used up. Other windows on the test's X server
// can take the focus for a moment, so each step is tried again until the server lets it through.
TEST (SearchEditor, ClearAndEscape)
{
    FieldInWindow w;
    w.show();
    int changes = 0;
    w.field.onTextChange = [&] { ++changes; };

    EXPECT_TRUE (kztest::retryUntilDone ([&]
    {
        w.parent.grabKeyboardFocus();
        w.field.setText ("fuzz", false);
        changes = 0;
        w.field.getClearButton().triggerClick();
        kztest::runMessageLoopFor (5);
        return w.field.getText().isEmpty() && changes == 1 && w.field.hasKeyboardFocus (false);
    })) << "clearing leaves the focus in the field";

    EXPECT_TRUE (kztest::retryUntilDone ([&]
    {
        w.field.grabKeyboardFocus();
        if (w.field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)))
            return false;
        return w.parent.hasKeyboardFocus (false);
    })) << "Escape gives the focus to the parent";
}

// The rounded background in its colour id; the text to show when empty drawn at half alpha
// whenever the field is empty, focused or not; an accent ring while focused.
TEST (SearchEditor, Painting)
{
    FieldInWindow w;
    w.field.backgroundColourId = (int) ThemeColourId::sidebarBackgroundActive;
    w.field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    w.field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    w.field.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    w.field.setTextToShowWhenEmpty ("Type to search in presets", juce::Colours::red);

    const auto background = w.look->findColour ((int) ThemeColourId::sidebarBackgroundActive);
    const auto textArea = juce::Rectangle<int> (28, 4, 120, 16);
    const auto countTextPixels = [&] (const juce::Image& image)
    {
        int n = 0;
        for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
            for (int x = textArea.getX(); x < textArea.getRight(); ++x)
                n += kztest::isNear (image.getPixelAt (x, y), background, 24) ? 0 : 1;
        return n;
    };

    auto empty = kztest::paintImage (200, 26, [&] (juce::Graphics& g) { w.field.paintEntireComponent (g, false); });
    EXPECT_TRUE (kztest::pixelIs (empty, 100, 24, background));
    EXPECT_GT (countTextPixels (empty), 30) << "the placeholder shows";
    EXPECT_FALSE (kztest::isNear (empty.getPixelAt (0, 0), background, 40)) << "rounded corner";

    w.field.setText ("x", false);
    w.field.setText ({}, false);
    w.field.setText ("zz", false);
    auto filled = kztest::paintImage (200, 26, [&] (juce::Graphics& g) { w.field.paintEntireComponent (g, false); });
    EXPECT_LT (countTextPixels (filled), countTextPixels (empty)) << "no placeholder over text";

    w.field.setText ({}, false);
    w.show();
    w.field.grabKeyboardFocus();
    auto focused = kztest::paintImage (200, 26, [&] (juce::Graphics& g) { w.field.paintEntireComponent (g, false); });
    EXPECT_TRUE (kztest::pixelIs (focused, 100, 1, w.look->findColour ((int) ThemeColourId::toolbarActiveText), 40));
    EXPECT_GT (countTextPixels (focused), 30) << "still shown while focused";
}
