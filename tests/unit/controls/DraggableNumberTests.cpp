/*
 * Checks the draggable number field, from its formatting and limits up to mouse, keyboard and
 * typed input. The plain tests build fields without a window; the fixture supplies a
 * digit-dragging field in a themed window on the desktop. Its tests find a decimal place by
 * scanning for its x, hand made-up mouse events straight to the field's handlers and read back the
 * text, the last value, the digit in use and the change callback. Places count from 0 for the
 * units through 1 for the first decimal, and -1 means no place.
 */
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "support/MouseEvents.h"
#include "ui/controls/DraggableNumber.h"

#include <cmath>

using namespace kztest;
using cmn::DraggableNumber;

namespace
{
// The order of the members matters: they are destroyed backwards, so the number leaves the window
// while it still exists, and the look goes last, after both components that use it.
class DraggableNumberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // On screen, as the text editor needs the keyboard focus.
        window.setLookAndFeel (look.get());
        window.setBounds (100, 100, 200, 24);
        window.addAndMakeVisible (number);
        // The number fills the 200 by 24 window, sizes the tests below count on: y 12 is its
        // middle and x 199 its last pixel.
        number.setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override { window.setLookAndFeel (nullptr); }

    /** The first x over which the number reports the decimal place, or -1. */
    int xOfDigit (int place)
    {
        // Asking the field itself pixel by pixel keeps the tests free of fixed text positions,
        // which change with the font.
        for (int x = 0; x < number.getWidth(); ++x)
            if (number.getDigitAt (x) == place)
                return x;
        return -1;
    }

    /** Presses at x, drags by dy pixels (negative is up) and releases. */
    void drag (int x, int dy, juce::ModifierKeys extra = {})
    {
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        const juce::Point<float> down ((float) x, 12.0f);
        number.mouseDown (makeMouseEvent (number, down, mods));
        // The press position goes along with the later events so that they describe one drag: a dy
        // of -10 moves from y 12 to y 2. The release repeats the last position and adds no
        // movement.
        number.mouseDrag (makeMouseEvent (number, down.translated (0.0f, (float) dy), mods, down));
        number.mouseUp (makeMouseEvent (number, down.translated (0.0f, (float) dy), mods, down));
    }

    std::unique_ptr<cmn::KvLook> look = makeThemedLook();
    juce::Component window;
    DraggableNumber number { DraggableNumber::digitDrag };
};
} // namespace

TEST (DraggableNumberFormat, ByModeAndDecimals)
{
    struct Case
    {
        int mode;
        double value;
        int decimals;
        const char* text;
    };

    // Drag modes keep the point on whole numbers, while the integer display drops it. A positive
    // count fixes the decimals, rounding where needed (632.456 with 1 gives 632.5), and -1 gives
    // eight. With 0 the text is as long as the value needs, up to a limit: 1/3 stops at 0.333333.
    const Case cases[] = {
        { DraggableNumber::digitDrag, 3.0, 0, "3." },
        { DraggableNumber::digitDrag, 12.5, 0, "12.5" },
        { DraggableNumber::digitDrag, 12.5, 2, "12.50" },
        { DraggableNumber::digitDrag, 100.0, 0, "100." },
        { DraggableNumber::digitDrag, 1.0 / 3.0, 0, "0.333333" },
        { DraggableNumber::digitDrag, 0.25, -1, "0.25000000" },
        { DraggableNumber::digitDrag, -7.0, 0, "-7." },
        { DraggableNumber::integerDisplay, 3.0, 0, "3" },
        { DraggableNumber::integerDisplay, 12.5, 0, "12.5" },
        { DraggableNumber::integerDisplay, 48000.0, 0, "48000" },
        { DraggableNumber::integerDisplay, 1234567.0, 0, "1234567" },
        { DraggableNumber::digitDrag, 1234567.25, 0, "1234567." },
        { DraggableNumber::logarithmicDrag, 20.0, 0, "20." },
        { DraggableNumber::logarithmicDrag, 632.456, 1, "632.5" },
    };

    for (const auto& c : cases)
    {
        const DraggableNumber number (c.mode);
        EXPECT_EQ (number.formatValue (c.value, c.decimals), c.text) << c.mode << " " << c.value << " " << c.decimals;
    }
}

TEST (DraggableNumberLimits, EveryFlaggedLimitApplies)
{
    struct Case
    {
        const char* name;
        // Kept apart from the number because 0 is a real limit; when false, the setter is not
        // called and min has no effect.
        bool hasMin;
        double min;
        bool hasMax;
        double max;
        double input, expected;
    };

    // A field limited at 0 must refuse negative numbers, even though both limits are 0.
    const Case cases[] = {
        { "minimum 0 alone", true, 0.0, false, 0.0, -5.0, 0.0 },
        { "both limits 0", true, 0.0, true, 0.0, 3.0, 0.0 },
        { "maximum 0 alone", false, 0.0, true, 0.0, 3.0, 0.0 },
        { "no limits", false, 0.0, false, 0.0, -5.0, -5.0 },
        { "above the maximum", true, -1.0, true, 1.0, 5.0, 1.0 },
        { "below the minimum", true, 20.0, true, 20000.0, 5.0, 20.0 },
        { "inside", true, 20.0, true, 20000.0, 440.0, 440.0 },
    };

    for (const auto& c : cases)
    {
        // A new field for each case, so a limit set by one cannot reach the next.
        DraggableNumber number (DraggableNumber::digitDrag);
        if (c.hasMin)
            number.setMinimum (c.min);
        if (c.hasMax)
            number.setMaximum (c.max);

        number.setValue (c.input, true);
        EXPECT_DOUBLE_EQ (number.getText().getDoubleValue(), c.expected) << c.name;
        EXPECT_DOUBLE_EQ (number.getLastValue(), c.expected) << c.name;
    }
}

TEST (DraggableNumberNotification, OnlyChangedValuesWithNotifyAreReported)
{
    DraggableNumber number (DraggableNumber::digitDrag);
    std::vector<float> reported;
    number.onValueChange = [&] (float v) { reported.push_back (v); };

    number.setValue (2.0, true);
    number.setValue (2.0, true);
    // Silent, but 4 still becomes the value. The second 2 above is not reported because nothing
    // changed; the 5 below is, as it differs from 4.
    number.setValue (4.0, false);
    number.setValue (5.0, true);

    EXPECT_EQ (reported, (std::vector<float> { 2.0f, 5.0f }));
    EXPECT_EQ (number.getText(), "5.");
}

TEST_F (DraggableNumberTest, DigitDragStepsAndCuts)
{
    struct Case
    {
        const char* name;
        double start;
        int place;
        // In pixels, down being positive. The results fit 0.7 steps a pixel, then a cut towards
        // zero at the grabbed place: down 20 from 123.25 takes off 14 units, and 109.25 becomes
        // 109.
        int dy;
        bool shift;
        double value;
        const char* text;
    };

    // Up 10 pixels adds 7 steps of the grabbed place; Shift drags one place finer and the text
    // keeps the grabbed place's decimals.
    const Case cases[] = {
        { "second decimal up", 12.5, 2, -10, false, 12.57, "12.57" },
        { "second decimal with shift", 12.5, 2, -10, true, 12.507, "12.51" },
        { "units up", 123.25, 0, -10, false, 130.0, "130." },
        { "units down", 123.25, 0, 20, false, 109.0, "109." },
        { "cut towards zero below zero", 0.5, 0, 10, false, -6.0, "-6." },
        { "first decimal down", 1.0, 1, 1, false, 0.9, "0.9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Must not notify: from the second case on, the field still holds the previous callback,
        // which refers to a reported variable that no longer exists.
        number.setValue (c.start, false);
        const auto x = xOfDigit (c.place);
        ASSERT_GE (x, 0);

        float reported = 0.0f;
        number.onValueChange = [&] (float v) { reported = v; };
        drag (x, c.dy, c.shift ? juce::ModifierKeys::shiftModifier : 0);

        // Shift makes the steps finer but leaves the grabbed place as the drag digit.
        EXPECT_EQ (number.getDragDigit(), c.place);
        EXPECT_NEAR (number.getLastValue(), c.value, 1.0e-9);
        EXPECT_NEAR (reported, c.value, 1.0e-4);
        EXPECT_EQ (number.getText(), c.text);
    }
}

TEST_F (DraggableNumberTest, IntegerPartIsOneTargetAndHoverShowsGhostZeros)
{
    number.setValue (123.0, false);
    ASSERT_EQ (number.getText(), "123.");

    // Every integer digit and the point give the units, highlighted as one block.
    juce::Rectangle<float> units;
    // The pixel just before the first decimal is the right end of the units block, the point
    // included.
    const auto pointX = xOfDigit (1) - 1;
    for (int x = xOfDigit (0); x <= pointX; ++x)
    {
        juce::Rectangle<float> bounds;
        ASSERT_EQ (number.getDigitAt (x, &bounds), 0) << x;
        if (units.isEmpty())
            units = bounds;
        EXPECT_EQ (bounds, units);
    }

    const auto digitWidth = number.getFont().getStringWidthFloat ("0");
    // The block is at least the three digits wide, less a pixel for rounding, and the point adds
    // less than a fourth digit.
    EXPECT_GE (units.getWidth(), 3.0f * digitWidth - 1.0f);
    EXPECT_LT (units.getWidth(), 4.0f * digitWidth);

    // No faint zeros until the mouse points past the shown decimals.
    const auto textRight = number.getBorderSize().getLeft() + juce::roundToInt (number.getFont().getStringWidthFloat ("123.")) + 2;
    const juce::Rectangle<int> afterText (textRight, 0, 200 - textRight, 24);
    EXPECT_EQ (maxAlpha (paintComponent (number), afterText), 0);

    // The text shows no decimals, yet place 2 can be found: places are laid out beyond what is
    // drawn.
    const auto second = xOfDigit (2);
    number.mouseMove (makeMouseEvent (number, { (float) second, 12.0f }));
    EXPECT_EQ (number.getHoverDigit(), 2);
    const auto image = paintComponent (number);
    // Starts just right of the highlight on the second decimal, where a third zero would appear.
    const auto faint = maxAlpha (image, afterText.withLeft (juce::roundToInt (number.getHoverBounds().getRight()) + 2));
    EXPECT_EQ (faint, 0) << "only two zeros";
    EXPECT_GT (maxAlpha (image, afterText), 0);
    // The bound is 182 of 255, so text at full strength would fail.
    EXPECT_LE (maxAlpha (image, afterText), 0x66 + 80) << "faint zeros and the highlight, not full text";

    // Pointing past the laid-out places or outside the field hits nothing.
    EXPECT_EQ (number.getDigitAt (199), -1);
    EXPECT_EQ (number.getDigitAt (-1), -1);
    EXPECT_EQ (number.getDigitAt (200), -1);
}

TEST_F (DraggableNumberTest, MissedDigitMakesDraggingInertAndArrowKeysShowEightDecimals)
{
    number.setValue (2.0, false);
    std::vector<float> reported;
    number.onValueChange = [&] (float v) { reported.push_back (v); };

    // x 195 lies past the places laid out for this short number, so the press grabs nothing and
    // the 50 pixels up must not count.
    drag (195, -50);
    EXPECT_EQ (number.getDragDigit(), -1);
    EXPECT_TRUE (reported.empty());
    EXPECT_EQ (number.getText(), "2.");

    // The missed press left the drag digit at -1. The arrow key still steps by a whole unit, and
    // the text gets the eight decimals that -1 also gives in the format test.
    EXPECT_TRUE (number.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (number.getText(), "3.00000000");
    EXPECT_TRUE (number.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (number.getText(), "2.00000000");
    // False lets JUCE pass the key on. A letter is no number input, and a digit with the command
    // key is left free for shortcuts.
    EXPECT_FALSE (number.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_FALSE (number.keyPressed (juce::KeyPress ('5', juce::ModifierKeys::commandModifier, '5')));
}

TEST_F (DraggableNumberTest, LogarithmicDragSweepsTheRangeByAFactorPerPixel)
{
    DraggableNumber sweep (DraggableNumber::logarithmicDrag);
    sweep.setSize (200, 24);
    sweep.setMinimum (20.0);
    sweep.setMaximum (20000.0);
    sweep.setValue (20.0, false);
    const auto x = juce::roundToInt (sweep.getFont().getStringWidthFloat ("20.") / 2.0f) + 1;
    // The press must fall on the text, as a missed one drags nothing. Starting at y 300 lets the
    // longest upward drag, 300 pixels, end at 0.
    const juce::Point<float> down ((float) x, 300.0f);
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    sweep.mouseDown (makeMouseEvent (sweep, down));
    // Half of the 256-pixel sweep gives the square root of the whole factor: 20 * sqrt (1000) is
    // about 632.46.
    sweep.mouseDrag (makeMouseEvent (sweep, down.translated (0.0f, -128.0f), mods, down));
    EXPECT_NEAR (sweep.getLastValue(), 20.0 * std::sqrt (1000.0), 1.0e-6);

    // The rest of the 256 pixels: 1000 times the start in all, which is the maximum.
    sweep.mouseDrag (makeMouseEvent (sweep, down.translated (0.0f, -256.0f), mods, down));
    EXPECT_NEAR (sweep.getLastValue(), 20000.0, 1.0e-6);
    sweep.mouseDrag (makeMouseEvent (sweep, down.translated (0.0f, -300.0f), mods, down));
    EXPECT_DOUBLE_EQ (sweep.getLastValue(), 20000.0);

    // Down past the start: the minimum.
    sweep.mouseDrag (makeMouseEvent (sweep, down.translated (0.0f, 400.0f), mods, down));
    EXPECT_DOUBLE_EQ (sweep.getLastValue(), 20.0);
    sweep.mouseUp (makeMouseEvent (sweep, down.translated (0.0f, 400.0f), mods, down));

    // Without limits the sweep is 0.01 to 1.
    DraggableNumber unit (DraggableNumber::logarithmicDrag);
    unit.setSize (200, 24);
    unit.setValue (0.01, false);
    unit.mouseDown (makeMouseEvent (unit, { 5.0f, 300.0f }));
    // 300 to 172 is 128 pixels, half the sweep. The whole factor is 100, so half of it is 10, and
    // 0.01 becomes 0.1.
    unit.mouseDrag (makeMouseEvent (unit, { 5.0f, 172.0f }, mods, juce::Point<float> (5.0f, 300.0f)));
    EXPECT_NEAR (unit.getLastValue(), 0.1, 1.0e-9);
}

TEST_F (DraggableNumberTest, TypedTextIsLimitedAndKeepsItsDigits)
{
    number.setMinimum (0.0);
    juce::Value shared ("4.");
    // Ties the label's text to an outside value, to check that it too receives the limited and
    // formatted text and not the raw typing.
    number.getTextValue().referTo (shared);

    struct Case
    {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = { { "-5", "0." }, { "12.345", "12.345" }, { "7", "7." } };

    for (const auto& c : cases)
    {
        // A previous digit drag must not cut what is typed.
        number.setValue (1.0, false);
        // A drag of 0 pixels changes no value and only makes the second decimal the drag digit.
        drag (xOfDigit (2), 0);
        number.showEditor();
        auto* editor = number.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (c.typed, false);
        // False keeps the typed text; true would discard it.
        number.hideEditor (false);

        EXPECT_EQ (number.getText(), c.shown) << c.typed;
        EXPECT_EQ (shared.toString(), c.shown) << c.typed;
        EXPECT_EQ (number.getDragDigit(), 0);
    }
}

TEST_F (DraggableNumberTest, TypingOpensTheEditorOnlyWhenTheLabelDoesNotEditOnClick)
{
    number.setValue (1.0, false);
    EXPECT_TRUE (number.keyPressed (juce::KeyPress ('5', {}, '5')));
    ASSERT_NE (number.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (number.getCurrentTextEditor()->getText(), "5");
    // The caret stands behind the digit that opened the editor, so further typing continues the
    // number.
    EXPECT_EQ (number.getCurrentTextEditor()->getCaretPosition(), 1);
    number.hideEditor (true);

    // The first argument turns on editing by a single click. From then on the field takes neither
    // digits nor arrow keys.
    number.setEditable (true, true, false);
    EXPECT_FALSE (number.keyPressed (juce::KeyPress ('5', {}, '5')));
    EXPECT_FALSE (number.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (number.getCurrentTextEditor(), nullptr);
}

TEST_F (DraggableNumberTest, CommandClickTogglesTheDefault)
{
    number.setResetOnCommandClick (true, 0.5);
    number.setValue (3.0, false);
    const auto command = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);

    // x 190 is far right of the short text, so the reset does not depend on hitting a digit.
    number.mouseDown (makeMouseEvent (number, { 190.0f, 12.0f }, command));
    number.mouseUp (makeMouseEvent (number, { 190.0f, 12.0f }, command));
    EXPECT_DOUBLE_EQ (number.getText().getDoubleValue(), 0.5);

    // The second click brings back the 3 that the first replaced, so the field has to remember the
    // value from before the reset.
    number.mouseDown (makeMouseEvent (number, { 190.0f, 12.0f }, command));
    number.mouseUp (makeMouseEvent (number, { 190.0f, 12.0f }, command));
    EXPECT_DOUBLE_EQ (number.getText().getDoubleValue(), 3.0);
}
