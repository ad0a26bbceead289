/*
 * Checks the properties panel and its kinds of row: how sections stack, scroll and paint, how rows
 * take input, and how clones stay tied to the original's value or callback. Panel tests hand
 * vectors of rows to addSection and then read bounds or pixels; row tests build single rows over a
 * juce::Value or a callback and drive them by direct calls. Some notifications arrive
 * asynchronously, so those tests pump the message loop first. The fixture makes the themed look
 * the process-wide default while a test runs, which the colour comparisons depend on.
 */
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "ui/controls/CallbackComboProperty.h"
#include "ui/controls/ChannelToggleProperty.h"
#include "ui/controls/DraggableNumber.h"
#include "ui/controls/PropertiesPanel.h"
#include "unit/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace cmn;

namespace
{
using Rows = std::vector<std::unique_ptr<PropertiesPanelProperty>>;

/** Rows of a kind that draws nothing: enough to test the panel's layout. */
struct PlainRow : PropertiesPanelProperty
{
    // The default height of 32 is the row height behind the layout numbers in the tests below.
    explicit PlainRow (const juce::String& name, int height = 32) : PropertiesPanelProperty (name, height) {}
    // Gives no copy, so these rows suit layout and painting tests but not the tests of cloning.
    std::unique_ptr<PropertiesPanelProperty> clone() override { return nullptr; }
    void paint (juce::Graphics&) override {}
};

// Names the rows "Row 0", "Row 1" and so on. The rows are held by unique_ptr, so the vector can't
// be copied and its ownership moves on to the panel.
Rows plainRows (int count, int height = 32)
{
    Rows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back (std::make_unique<PlainRow> ("Row " + juce::String (i), height));
    return rows;
}

/** The themed look as the framework's default look, as the editor installs it. */
struct PropertiesPanelTest : ::testing::Test
{
    // The look is a member and so already exists when this body runs. Components a test creates
    // afterwards find it as their default.
    PropertiesPanelTest() { juce::LookAndFeel::setDefaultLookAndFeel (look.get()); }
    // Takes the look out before the member is destroyed; otherwise the framework would go on
    // pointing at a deleted object.
    ~PropertiesPanelTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    std::unique_ptr<KvLook> look = kztest::makeThemedLook();
};
} // namespace

// A row rounds its top if it is the first of its section and its bottom if it is the last. A
// single row is both, and the middle one of three is neither.
TEST_F (PropertiesPanelTest, SectionsRoundTheOuterCornersOfTheirFirstAndLastRows)
{
    PropertiesPanel panel;
    panel.addSection ("One", plainRows (1));
    panel.addSection ("Three", plainRows (3));

    auto& single = *panel.getSectionByName ("One")->getRows()[0];
    EXPECT_TRUE (single.roundTop);
    EXPECT_TRUE (single.roundBottom);

    const auto& three = panel.getSectionByName ("Three")->getRows();
    const std::pair<bool, bool> expected[] = { { true, false }, { false, false }, { false, true } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (three[i]->roundTop, expected[i].first) << "row " << i;
        EXPECT_EQ (three[i]->roundBottom, expected[i].second) << "row " << i;
    }

    EXPECT_EQ (panel.getSectionByName ("three"), nullptr) << "titles are matched exactly";
}

// A titled section is its rows plus 26 + 16 pixels, with the first row at y = 34, so two rows of
// 32 give 106 and leave 8 below the last. An untitled section is exactly as tall as its rows and
// starts them at 0.
TEST_F (PropertiesPanelTest, SectionsStackWithTheirTitleStripsAndTheColumnIsCentred)
{
    PropertiesPanel panel;
    panel.setSize (700, 1000);
    panel.addSection ("First", plainRows (2));
    panel.addSection ({}, plainRows (1, 28));
    panel.addSection ("Third", plainRows (1));

    auto* first = panel.getSection (0);
    auto* untitled = panel.getSection (1);
    auto* third = panel.getSection (2);

    // The view gives up one pixel at the top of the panel, which is why it is 999 high and not
    // 1000.
    EXPECT_EQ (panel.getViewport().getBounds(), juce::Rectangle<int> (0, 1, 700, 999));
    // The first section starts 4 pixels down in the holder; each of the next ones begins where its
    // predecessor ends.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 4, 700, 64 + 26 + 16));
    EXPECT_EQ (untitled->getBounds(), juce::Rectangle<int> (0, first->getBottom(), 700, 28));
    // Gives y = 4 + 106 + 28 = 138. The third section is 32 + 42 = 74 high, so the content ends at
    // 212, far short of the view, and the holder is stretched to the view's height as checked
    // below.
    EXPECT_EQ (third->getY(), untitled->getBottom());

    // A 700-pixel panel centres its 600-pixel column with 50 pixels on each side.
    EXPECT_EQ (first->getRows()[0]->getBounds(), juce::Rectangle<int> (50, 34, 600, 32));
    EXPECT_EQ (first->getRows()[1]->getBounds(), juce::Rectangle<int> (50, 66, 600, 32));
    EXPECT_EQ (untitled->getRows()[0]->getBounds(), juce::Rectangle<int> (50, 0, 600, 28));

    // The holder is at least as tall as the view.
    EXPECT_EQ (panel.getHolder().getHeight(), 999);
}

// Twenty rows need 686 pixels where the view has 199, so a scroll bar appears and narrows the
// view. The section must then be laid out again for the remaining width, or its right side would
// lie under the bar.
TEST_F (PropertiesPanelTest, ATallPanelScrollsAndLaysOutForTheNarrowerWidth)
{
    PropertiesPanel panel;
    panel.setSize (700, 200);
    panel.addSection ("Many", plainRows (20));

    const auto visible = panel.getViewport().getMaximumVisibleWidth();
    EXPECT_LT (visible, 700) << "a vertical scroll bar takes part of the width";
    EXPECT_EQ (panel.getSection (0)->getWidth(), visible);
    EXPECT_EQ (panel.getHolder().getHeight(), 4 + 20 * 32 + 26 + 16);

    panel.clear();
    EXPECT_EQ (panel.getNumSections(), 0);
    // With the sections gone the scroll bar goes too, and the full width is available again.
    EXPECT_EQ (panel.getViewport().getMaximumVisibleWidth(), 700);
}

TEST_F (PropertiesPanelTest, AnEmptyPanelSaysNothingIsSelectedInItsTopStrip)
{
    PropertiesPanel panel;
    panel.setSize (400, 120);
    auto image = kztest::paintComponent (panel);

    // The painted image starts out transparent, so any alpha in the top 30 pixels comes from the
    // message, and none below shows that it keeps to that strip.
    EXPECT_GT (kztest::maxAlpha (image, { 0, 0, 400, 30 }), 0x40);
    EXPECT_EQ (kztest::maxAlpha (image, { 0, 30, 400, 90 }), 0);

    panel.addSection ("Now full", plainRows (1));
    image = kztest::paintComponent (panel);
    // Looks at the top 4 pixels alone, because the section starts below them and may draw there
    // itself.
    EXPECT_EQ (kztest::maxAlpha (image, { 0, 0, 400, 4 }), 0) << "the message goes once there is a section";
}

// The rows paint nothing themselves, so the card fill and the separator seen here come from the
// panel's side.
TEST_F (PropertiesPanelTest, ACardIsFilledWithItsColourAndRowsAreSeparatedByLines)
{
    PropertiesPanel panel;
    panel.decorated = false;
    panel.setSize (700, 300);
    panel.addSection ("Card", plainRows (2));

    const auto image = kztest::paintComponent (panel);
    const auto cardColour = look->findColour (31);
    const auto lineColour = look->findColour (5);
    // Turns section coordinates into image coordinates: (0, 4) in the holder plus (0, 1) for the
    // view gives (0, 5), valid because nothing is scrolled. Row 0 starts 34 further down, so its
    // middle is at y = 55 and the line under it at y = 71. The column begins at x = 50, so x = 20
    // lies outside.
    const auto origin = panel.getSection (0)->getPosition() + panel.getViewport().getPosition();

    // Inside the card (row 0, away from the corners) and on the separator under row 0.
    EXPECT_TRUE (kztest::pixelIs (image, origin.x + 300, origin.y + 34 + 16, cardColour));
    EXPECT_TRUE (kztest::pixelIs (image, origin.x + 300, origin.y + 34 + 32, lineColour));
    // Outside the column nothing is drawn.
    EXPECT_EQ (image.getPixelAt (origin.x + 20, origin.y + 50).getAlpha(), 0);
}

//==============================================================================
TEST_F (PropertiesPanelTest, ABoolRowFlipsItsValueOnlyThroughItsRightHalfWhileEnabled)
{
    // Copies of a juce::Value refer to the same source, so the row and this variable see each
    // other's writes.
    juce::Value value (false);
    PropertiesPanel::BoolComponent row ("Switch", { "Off", "On" }, value);
    row.setSize (600, 32);

    // The row is 600 wide, so the value half starts at x = 300: 100 falls on the label, 400 on the
    // switch.
    EXPECT_FALSE (row.hitTest (100, 10)) << "the label half does not take clicks";
    EXPECT_TRUE (row.hitTest (400, 10));

    // The flip happens on release, and the handler is called directly, so no press is needed
    // before it.
    row.mouseUp (kztest::makeMouseEvent (row, { 400.0f, 10.0f }));
    EXPECT_TRUE ((bool) value.getValue());
    EXPECT_TRUE (row.getState());

    value = false;
    EXPECT_FALSE (row.getState()) << "a change from elsewhere is seen";

    juce::Component parent;
    parent.addAndMakeVisible (row);
    // Being enabled depends on the parents too, so the row turns clicks away although its own flag
    // was not changed.
    parent.setEnabled (false);
    EXPECT_FALSE (row.hitTest (400, 10)) << "a disabled parent disables the row";
}

TEST_F (PropertiesPanelTest, ABoolRowShowsItsStateTextOnAHighlightWhenOn)
{
    juce::Value value (true);
    PropertiesPanel::BoolComponent row ("Switch", { "Off", "On" }, value);
    row.setSize (600, 32);
    row.setRoundedCorners (true, true);

    auto image = kztest::paintComponent (row);
    // The highlight is the theme's button colour at 0.9 opacity. It is compared with a tolerance
    // of 4, as blending into the image can shift a channel slightly.
    const auto highlight = look->findColour (juce::TextButton::buttonColourId).withAlpha (0.9f);
    EXPECT_TRUE (kztest::pixelIs (image, 310, 3, highlight, 4));
    EXPECT_EQ (image.getPixelAt (599, 0).getAlpha(), 0) << "the top-right corner is rounded";

    value = false;
    // Painted directly after the write, with no message loop between, so the row must read the
    // shared value when it paints.
    image = kztest::paintComponent (row);
    EXPECT_EQ (image.getPixelAt (310, 3).getAlpha(), 0) << "no highlight when off and not hovered";
}

// A clone need not be of the original's class: the channel row becomes a plain on/off row and the
// combo with a test button a plain combo row. What has to survive is the link to the data, so each
// part acts on the copy and looks for the effect on the original's value or callback.
TEST_F (PropertiesPanelTest, CopiesAreBoundToTheSameDataAndKeepTheirKindsRules)
{
    // On/off: same texts and value.
    juce::Value flag (false);
    PropertiesPanel::BoolComponent boolRow ("Flag", { "No", "Yes" }, flag);
    auto boolCopy = boolRow.clone();
    auto* asBool = dynamic_cast<PropertiesPanel::BoolComponent*> (boolCopy.get());
    ASSERT_NE (asBool, nullptr);
    EXPECT_EQ (asBool->getName(), "Flag");
    EXPECT_EQ (asBool->getStateTexts(), juce::StringArray ({ "No", "Yes" }));
    // Written through the copy and read through the original, which works only if both refer to
    // one value source.
    asBool->getValue() = true;
    EXPECT_TRUE (boolRow.getState());

    // Channel: a plain on/off row whose toggles reach the original's callback.
    std::vector<bool> toggles;
    ChannelToggleProperty channel ("Output 1", false, [&] (bool on) { toggles.push_back (on); });
    EXPECT_EQ (channel.getPreferredHeight(), 28);
    auto channelCopy = channel.clone();
    ASSERT_NE (channelCopy, nullptr);
    // The failed cast is intended: it shows that the copy is not another channel row.
    EXPECT_EQ (dynamic_cast<ChannelToggleProperty*> (channelCopy.get()), nullptr);
    EXPECT_EQ (dynamic_cast<PropertiesPanel::BoolComponent*> (channelCopy.get())->getStateTexts(),
               juce::StringArray ({ "Disabled", "Enabled" }));
    channelCopy->setSize (600, 28);
    channelCopy->mouseUp (kztest::makeMouseEvent (*channelCopy, { 400.0f, 10.0f }));
    // The toggle reaches the callback through the message loop, so it is not there yet when
    // mouseUp returns. The comparison that follows reports it if the wait ran out.
    kztest::runMessageLoopUntil ([&] { return ! toggles.empty(); });
    EXPECT_EQ (toggles, std::vector<bool> { true });

    // Action: the same callback, glyph, name and corners.
    int actions = 0;
    PropertiesPanel::ActionComponent action ([&] { ++actions; }, ">", "Show more", true, false);
    auto actionCopy = action.clone();
    auto* asAction = dynamic_cast<PropertiesPanel::ActionComponent*> (actionCopy.get());
    ASSERT_NE (asAction, nullptr);
    EXPECT_EQ (asAction->getGlyph(), ">");
    EXPECT_TRUE (asAction->hideLabel);
    // The click goes to the copy, so the counter moves only if the callback was carried over.
    asAction->mouseUp (kztest::makeMouseEvent (*asAction, { 5.0f, 5.0f }));
    EXPECT_EQ (actions, 1);

    // Combo with a test button: a plain combo row with the same items and callback.
    juce::StringArray chosen;
    CallbackComboPropertyWithTestButton combo ("Device", { "A", "B" }, "A", [&] (const juce::String& s) { chosen.add (s); });
    auto comboCopy = combo.clone();
    auto* asCombo = dynamic_cast<CallbackComboProperty*> (comboCopy.get());
    ASSERT_NE (asCombo, nullptr);
    EXPECT_EQ (dynamic_cast<CallbackComboPropertyWithTestButton*> (comboCopy.get()), nullptr);
    EXPECT_EQ (asCombo->getItems(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (asCombo->getCurrentText(), "A");
    // The row was built with "A", so "B" is a different item and has to be reported; the
    // synchronous notification makes the call happen before the check.
    asCombo->getComboBox().setText ("B", juce::sendNotificationSync);
    EXPECT_EQ (chosen, juce::StringArray ({ "B" }));
}

// Three things must pass to a copy: the shared value, the callback, and the limits as they stand
// on the number at the time of cloning, not merely those given to the constructor.
TEST_F (PropertiesPanelTest, CopiesOfNumberRowsKeepTheirLimitsAndCallback)
{
    juce::Value number (100);
    std::vector<float> heard;
    PropertiesPanel::EditableComponent<int> limited ("Latency", number, 64.0, 4096.0, [&] (float v) { heard.push_back (v); });
    EXPECT_EQ (limited.getNumber().getMinimum(), 64.0);
    EXPECT_TRUE (limited.getNumber().hasMaximumLimit());

    auto copy = limited.clone();
    auto* asInt = dynamic_cast<PropertiesPanel::EditableComponent<int>*> (copy.get());
    ASSERT_NE (asInt, nullptr);
    auto& copied = asInt->getNumber();
    EXPECT_TRUE (copied.hasMinimumLimit());
    EXPECT_EQ (copied.getMinimum(), 64.0);
    EXPECT_EQ (copied.getMaximum(), 4096.0);

    // 10 lies below the minimum of 64, so the copy must raise it first. The original's value and
    // the callback then get 64 and never see 10.
    copied.setValue (10.0, true);
    EXPECT_EQ (number.toString(), "64") << "the copy limits and writes the shared value";
    EXPECT_EQ (heard, std::vector<float> { 64.0f });

    // A limit set on the number after construction is copied too; 0 given means none.
    juce::Value free (0.5);
    PropertiesPanel::EditableComponent<float> unlimited ("Tail", free, 0.0, 0.0);
    EXPECT_FALSE (unlimited.getNumber().hasMinimumLimit());
    EXPECT_FALSE (unlimited.getNumber().hasMaximumLimit());
    // A minimum of 0 set here is a real limit, whereas 0 in the constructor means none. A clone
    // that passed 0 through the constructor would lose it, so the copy must carry over whether a
    // limit exists as well as its number.
    unlimited.getNumber().setMinimum (0.0);
    auto floatCopy = unlimited.clone();
    auto& floatNumber = dynamic_cast<PropertiesPanel::EditableComponent<float>&> (*floatCopy).getNumber();
    EXPECT_TRUE (floatNumber.hasMinimumLimit());
    EXPECT_FALSE (floatNumber.hasMaximumLimit());
}

// Filtering goes character by character and does not parse. Both kinds keep digits and the minus
// sign, and the float kind also keeps the point, so "12a.5-" becomes "125-" or "12.5-". The minus
// survives even at the end, where it makes no valid number.
TEST_F (PropertiesPanelTest, NumberRowsFilterWhatIsTyped)
{
    struct Case { bool isFloat; const char* typed; const char* expected; };
    const Case cases[] = {
        { false, "12a.5-", "125-" },
        { true, "12a.5-", "12.5-" },
        { false, "x", "" },
    };

    for (auto& c : cases)
    {
        juce::Value value { juce::var (juce::String()) };
        std::unique_ptr<PropertiesPanelProperty> row;
        if (c.isFloat)
            row = std::make_unique<PropertiesPanel::EditableComponent<float>> ("Number", value, 0.0, 0.0);
        else
            row = std::make_unique<PropertiesPanel::EditableComponent<int>> ("Number", value, 0.0, 0.0);
        row->setSize (600, 32);
        row->addToDesktop (0); // the editor takes the keyboard focus: it must be on screen
        row->setVisible (true);

        // The two row kinds are unrelated instances of a template, but both give their number as a
        // common type, so the checks below need no further branch.
        auto& number = c.isFloat ? dynamic_cast<PropertiesPanel::EditableComponent<float>&> (*row).getNumber()
                                 : dynamic_cast<PropertiesPanel::EditableComponent<int>&> (*row).getNumber();
        EXPECT_EQ (number.getBounds(), juce::Rectangle<int> (300, 0, 300, 32));

        number.showEditor();
        auto* editor = number.getCurrentTextEditor();
        // The editor exists only while it is open, so its pointer has to be fetched after
        // showEditor and checked before use.
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getBorder(), juce::BorderSize<int> (2, 1, 4, 1));
        editor->setText ({}, false);
        // Inserted at the caret like typed text, because this path runs the input filter, while
        // setText would put the string in unfiltered.
        editor->insertTextAtCaret (c.typed);
        EXPECT_EQ (editor->getText(), c.expected) << c.typed << (c.isFloat ? " (float)" : " (int)");
        // Discards what was typed and closes the editor before the row leaves the screen at the
        // end of the pass.
        number.hideEditor (true);
    }
}

TEST_F (PropertiesPanelTest, AComboRowCallsOnlyForAnotherItemAndShowsAnUnknownText)
{
    juce::StringArray chosen;
    CallbackComboProperty row ("Rate", { "44100", "48000" }, "44100", [&] (const juce::String& s) { chosen.add (s); });
    row.setSize (600, 32);
    kztest::runMessageLoopFor (20); // the initial selection's asynchronous notification

    EXPECT_EQ (row.getComboBox().getSelectedId(), 1);
    EXPECT_EQ (row.getComboBox().getProperties()["Style"].toString(), "Inspector");
    EXPECT_EQ (row.getComboBox().getBounds(), juce::Rectangle<int> (300, 0, 300, 32));
    // Selecting the initial item while the row is built must not count as a choice, even after its
    // delayed notification has run.
    EXPECT_TRUE (chosen.isEmpty());

    row.getComboBox().setSelectedId (2, juce::sendNotificationSync);
    // Goes back to the item the row was built with, which is not reported, so the list holds
    // "48000" alone.
    row.getComboBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (chosen, juce::StringArray ({ "48000" })) << "the item it was built with calls nothing";

    CallbackComboProperty unknown ("Rate", { "44100" }, "22050", [] (const juce::String&) {});
    kztest::runMessageLoopFor (20);
    // Id 0 means that no item is selected: a current text missing from the list is shown as it is,
    // without being added or replaced by an item.
    EXPECT_EQ (unknown.getComboBox().getSelectedId(), 0);
    EXPECT_EQ (unknown.getComboBox().getText(), "22050");
}

// The button takes 70 pixels from the 300 of the value half: 8 + 54 + 8. So the combo box keeps
// 230 and ends at 530, and the button runs from 538 to 592. Vertically it is centred: 5 + 22 + 5 =
// 32.
TEST_F (PropertiesPanelTest, TheTestButtonSitsBesideTheComboBox)
{
    CallbackComboPropertyWithTestButton row ("Output Device", { "A" }, "A", [] (const juce::String&) {});
    row.setSize (600, 32);

    EXPECT_EQ (row.getTestButton().getButtonText(), "Test");
    EXPECT_EQ (row.getTestButton().getBounds(), juce::Rectangle<int> (538, 5, 54, 22));
    EXPECT_EQ (row.getComboBox().getBounds(), juce::Rectangle<int> (300, 0, 230, 32));
    EXPECT_EQ (row.getTestButton().findColour (juce::ComboBox::outlineColourId), juce::Colours::transparentBlack);
}
