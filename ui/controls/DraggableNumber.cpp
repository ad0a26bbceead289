/*
 * Keeps its number as the label's text: drags, arrow keys and reset clicks read that text back,
 * and setValue limits, formats and shows the result. A mouse press picks dragDigit, which sets
 * both the step of a drag and the decimals that setValue shows. The member value holds the last
 * number reported, so it can differ from the text after a silent change. The field listens to
 * itself as a label, which is how editorShown and editorHidden learn of a typed edit.
 */
#include "ui/controls/DraggableNumber.h"

#include "core/ParamUtils.h"
#include "ui/look/Fonts.h"

#include <cmath>
#include <cstdio>

namespace cmn
{
namespace
{
constexpr float fontHeight = 14.0f;
constexpr int maxLaidOutDecimals = 6;

/** The number of digits after the decimal point of a text; 0 without a point. */
int countDecimals (const juce::String& text)
{
    const auto point = text.indexOfChar ('.');
    return point < 0 ? 0 : text.length() - point - 1;
}

/** Cuts a value towards zero to the given number of decimals. The nudge keeps a value such as
    1.3, stored as 1.29999..., from losing its last digit. */
double cutToDecimals (double v, int places)
{
    const auto scale = std::pow (10.0, places);
    const auto scaled = v * scale;
    // The nudge grows with the scaled value because the rounding error of a double does too, and
    // it takes the value's sign so that negative numbers are also pushed away from zero.
    const auto nudge = std::copysign (1.0e-9 * juce::jmax (1.0, std::abs (scaled)), scaled);
    return std::trunc (scaled + nudge) / scale;
}

float textWidth (const juce::Font& labelFont, const juce::String& text)
{
    return CachedFontStringWidth::getInstance().getStringWidth (labelFont, text);
}
} // namespace

DraggableNumber::DraggableNumber (int modeToUse)
    : mode (modeToUse)
{
    if (auto fonts = Fonts::getSharedInstance())
        setFont (fonts->getFont (3, fontHeight));

    setWantsKeyboardFocus (true);
    addListener (this);
    updateColours();
}

DraggableNumber::~DraggableNumber()
{
    removeListener (this);
}

//==============================================================================
void DraggableNumber::setValue (double x, bool notify)
{
    // Any new value ends a pending reset; mouseDown therefore sets the flag again after its own
    // call.
    resetToggled = false;
    x = limited (x);

    setText (formatValue (x, dragDigit), notify ? juce::sendNotification : juce::dontSendNotification);

    // The comparison is with the last number reported, not with the text, and a silent change
    // leaves that number alone. It is stored before the call, so a callback that sets the same
    // number again does not call itself endlessly.
    if (notify && ! juce::approximatelyEqual (x, value))
    {
        value = x;
        onValueChange ((float) x);
    }
}

double DraggableNumber::limited (double x) const noexcept
{
    // A set flag is a limit, 0 included: a field limited to 0 must not take negative numbers.
    if (hasMinimum)
        x = juce::jmax (x, minimum);

    // Applied second, so the maximum wins if the two limits cross.
    if (hasMaximum)
        x = juce::jmin (x, maximum);

    return x;
}

juce::String DraggableNumber::formatValue (double x, int decimals) const
{
    if (decimals < 0)
        decimals = 8;

    char buffer[64];

    if (decimals > 0)
    {
        std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, x);
    }
    else
    {
        // Six significant digits, but never fewer than the integer part has: a million samples
        // in exponent form would come back from the text as another number.
        const auto integerDigits = std::isfinite (x) && std::abs (x) >= 1.0 ? (int) std::floor (std::log10 (std::abs (x))) + 1 : 1;
        // 1234567 has seven integer digits and stays "1234567", where six would give
        // "1.23457e+06"; 0.123456789 becomes "0.123457".
        std::snprintf (buffer, sizeof (buffer), "%.*g", juce::jlimit (6, 17, integerDigits), x);
    }

    juce::String text (buffer);

    if (mode == integerDisplay)
        return text;

    // The point is added before zeros are trimmed: 10 becomes "10." and keeps its zero.
    if (! text.containsChar ('.'))
        text << '.';

    if (decimals == 0)
        text = text.trimCharactersAtEnd ("0");

    return text;
}

int DraggableNumber::getDigitAt (int x, juce::Rectangle<float>* bounds) const
{
    if (bounds != nullptr)
        *bounds = {};

    if (x < 0 || x >= getWidth())
        return -1;

    const auto area = getTextArea();
    const auto labelFont = getFont();
    const auto baseline = (float) area.getY() + ((float) area.getHeight() - labelFont.getHeight()) * 0.5f + labelFont.getAscent();
    const auto text = getText();
    juce::GlyphArrangement glyphs;

    if (mode != digitDrag)
    {
        // The whole number is one target; integer mode shows no decimals to point at.
        const auto shown = mode == integerDisplay ? text.upToFirstOccurrenceOf (".", false, false) : text;
        glyphs.addLineOfText (labelFont, shown, (float) area.getX(), baseline);
        const auto box = glyphs.getBoundingBox (0, -1, true);

        if (shown.isEmpty() || (float) x < box.getX() || (float) x > box.getRight())
            return -1;

        if (bounds != nullptr)
            *bounds = box;

        return 0;
    }

    // The text with faint zeros after it, so places not shown yet can be grabbed too.
    auto laidOut = text.containsChar ('.') ? text : text + ".";
    const auto point = laidOut.indexOfChar ('.');
    // "1.5" is laid out as "1.500000"; decimals after the sixth are cut off and cannot be grabbed.
    laidOut = (laidOut + juce::String::repeatedString ("0", maxLaidOutDecimals)).substring (0, point + 1 + maxLaidOutDecimals);
    glyphs.addLineOfText (labelFont, laidOut, (float) area.getX(), baseline);

    // Takes the first glyph that does not end left of x, using glyph positions as text positions.
    // In "12.5" the point is at 2, so glyphs 0 to 2 mean the integer part and glyph 3 the first
    // decimal. Beyond the sixth decimal nothing matches.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);

        if (glyph.getRight() < (float) x)
            continue;

        if (i <= point)
        {
            // A text such as ".5" has no glyph before its point; at least one is still
            // highlighted.
            if (bounds != nullptr)
                *bounds = glyphs.getBoundingBox (0, juce::jmax (1, point), true);

            return 0;
        }

        if (bounds != nullptr)
            *bounds = glyph.getBounds();

        return i - point;
    }

    return -1;
}

void DraggableNumber::setUseEllipsis (bool shouldUseEllipsis)
{
    useEllipsis = shouldUseEllipsis;
    repaint();
}

void DraggableNumber::setResetOnCommandClick (bool shouldReset, double newDefaultValue) noexcept
{
    resetOnCommandClick = shouldReset;
    defaultValue = newDefaultValue;
}

//==============================================================================
juce::Rectangle<int> DraggableNumber::getTextArea() const
{
    return getBorderSize().subtractedFrom (getLocalBounds());
}

void DraggableNumber::updateHover (int x)
{
    juce::Rectangle<float> bounds;
    const auto digit = (std::int16_t) getDigitAt (x, &bounds);

    // Mouse moves come in quick succession, so a repaint is asked for just when the highlight
    // changes.
    if (digit != hoverDigit || bounds != hoverBounds)
    {
        hoverDigit = digit;
        hoverBounds = bounds;
        repaint();
    }
}

void DraggableNumber::updateColours()
{
    auto& look = getLookAndFeel();
    highlightColour = look.findColour (juce::ComboBox::outlineColourId);
    textColour = look.findColour (juce::Label::textColourId);
    repaint();
}

void DraggableNumber::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    updateColours();
}

void DraggableNumber::parentHierarchyChanged()
{
    // A new parent can bring another look without a look-and-feel change being sent.
    juce::Label::parentHierarchyChanged();
    updateColours();
}

//==============================================================================
void DraggableNumber::paint (juce::Graphics& g)
{
    if (hoverDigit >= 0)
    {
        g.setColour (highlightColour.withAlpha (isMouseButtonDown() ? 0.5f : 0.3f));
        g.fillRoundedRectangle (hoverBounds, 2.5f);
    }

    if (isBeingEdited())
        return;

    const auto area = getTextArea();
    const auto labelFont = getFont();
    auto text = getText();
    const auto decimals = countDecimals (text);
    // With the third decimal hovered, "1.5" gets two faint zeros and reads "1.500". With no hover
    // the difference is negative and gives none.
    const auto ghostZeros = juce::jmax (0, juce::jmin (7 - decimals, hoverDigit - decimals));
    // Captures the text by reference, so each call measures what the loop below has left of it.
    const auto fits = [&] { return textWidth (labelFont, text) <= (float) area.getWidth() + 3.0f; };

    if (! useEllipsis && decimals == 0 && ! fits())
    {
        // "123456." becomes "12345>", then "1234>": each round drops the old mark and one more
        // digit, five rounds at most.
        for (int i = 0; i < 5 && ! fits(); ++i)
            text = text.trimCharactersAtEnd (".>").dropLastCharacters (1) + ">";
    }

    g.setFont (labelFont);
    g.setColour (textColour);
    g.drawText (text, area, juce::Justification::centredLeft, useEllipsis);

    if (mode == digitDrag && ghostZeros > 0)
    {
        const auto textRight = area.getX() + juce::roundToInt (textWidth (labelFont, text));
        g.setColour (textColour.withAlpha ((juce::uint8) 0x66));
        g.drawText (juce::String::repeatedString ("0", ghostZeros),
                    area.withLeft (juce::jmin (textRight, area.getRight())),
                    juce::Justification::centredLeft, false);
    }
}

//==============================================================================
void DraggableNumber::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.x);
}

void DraggableNumber::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void DraggableNumber::mouseExit (const juce::MouseEvent&)
{
    hoverDigit = -1;
    hoverBounds = {};
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void DraggableNumber::mouseDown (const juce::MouseEvent& e)
{
    if (isBeingEdited())
        return;

    onActiveChange (true);

    if (resetOnCommandClick && e.mods.isCommandDown())
    {
        // With 7 shown and a default of 0, the first click shows 0 and the second 7 again. Any
        // other setValue in between makes the next click a first one.
        if (resetToggled)
        {
            setValue (valueBeforeReset, true);
        }
        else
        {
            valueBeforeReset = getText().getDoubleValue();
            setValue (defaultValue, true);
            resetToggled = true;
        }
    }

    // Read after a possible reset, so that a drag following the click starts from the number now
    // shown.
    dragStartValue = getText().getDoubleValue();

    if (mode != digitDrag)
    {
        dragDigit = 0;
        lastDragY = e.y;
        return;
    }

    dragDigit = (std::int16_t) getDigitAt (e.x);
    onDragStart();
}

void DraggableNumber::mouseDrag (const juce::MouseEvent& e)
{
    updateHover (e.x);

    // A press beside the digits left dragDigit at -1, so moving the mouse changes nothing.
    if (isBeingEdited() || dragDigit < 0)
        return;

    setMouseCursor (juce::MouseCursor::NoCursor);
    // Lets a long drag go on past the screen edge while the cursor is hidden; mouseUp ends both.
    e.source.enableUnboundedMouseMovement (true);

    if (mode == logarithmicDrag)
    {
        auto low = minimum, high = maximum;

        // The logarithm below needs two ends of the same sign, neither of them 0, and a limit that
        // was not set reads as 0. Without limits the drag sweeps 0.01 to 1; a maximum of 10 with a
        // minimum of 0 gives 0.1 to 10.
        if (low == 0.0 && high == 0.0)
        {
            low = 0.01;
            high = 1.0;
        }
        else if (high > 0.0 && low <= 0.0)
        {
            low = high * 0.01;
        }
        else if (low > 0.0 && high <= 0.0)
        {
            high = low * 0.01;
        }

        // For 0.01 to 1 over 256 pixels this is the 256th root of 100, about 1.018, so each pixel
        // changes the number by about 1.8 percent.
        const auto perPixel = std::exp (std::log (high / low) / juce::jmax (logDragPixels, 10.0));
        const auto factor = std::pow (perPixel, (double) (lastDragY - e.y));
        const auto current = getText().getDoubleValue();
        // Each event multiplies the current number by the movement since the previous event, so
        // the position must move along or distance would count twice.
        lastDragY = e.y;
        // The number is brought into the range before it is multiplied: a 0 would otherwise stay 0
        // however far the drag goes. setValue applies the real limits afterwards.
        setValue (juce::jlimit (juce::jmin (low, high), juce::jmax (low, high), current) * factor, true);
        return;
    }

    const auto places = dragDigit + (e.mods.isShiftDown() ? 1 : 0);
    const auto step = std::pow (10.0, -places);
    // Measured from the press, not from the last event, so cut decimals do not add up. Five pixels
    // up on the first decimal of 1.0 give 1.35, which is cut to 1.3.
    const auto v = dragStartValue - (double) (e.y - e.getMouseDownY()) * 0.7 * step;
    setValue (cutToDecimals (v, places), true);
}

void DraggableNumber::mouseUp (const juce::MouseEvent& e)
{
    if (isBeingEdited())
        return;

    // The press is over, but a field that holds the keyboard focus stays active.
    onActiveChange (hasKeyboardFocus (false));
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (e.mouseWasDraggedSinceMouseDown())
    {
        auto source = e.source;
        source.enableUnboundedMouseMovement (false);
        // The hidden cursor reappears where the drag began, over the digit that was grabbed.
        source.setScreenPosition (localPointToGlobal (e.mouseDownPosition));
    }

    // Comes before the label handles the click: a label editable on a single click opens its
    // editor there, and that begins an edit with its own onDragStart.
    onDragEnd();
    juce::Label::mouseUp (e);
}

bool DraggableNumber::keyPressed (const juce::KeyPress& key)
{
    // Handles keys itself just for a field that clicks do not open for editing. Command shortcuts
    // are left to the parents, and an open editor gets its own keys.
    if (isEditableOnSingleClick() || isEditableOnDoubleClick() || key.getModifiers().isCommandDown() || isBeingEdited())
        return false;

    const auto c = key.getTextCharacter();

    if (c == '+' || c == '-' || c == '.' || juce::CharacterFunctions::isDigit (c))
    {
        showEditor();

        if (auto* textEditor = getCurrentTextEditor())
        {
            // The typed character replaces the old number as the start of the new one, and the
            // caret goes behind it so that typing continues there.
            textEditor->setText (juce::String::charToString (c), false);
            textEditor->moveCaretToEnd();
        }

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        const auto delta = key.isKeyCode (juce::KeyPress::upKey) ? 1.0 : -1.0;
        // The step is 1 whichever digit was dragged last: 2.5 goes to 3.5.
        setValue (getText().getDoubleValue() + delta, true);
        return true;
    }

    return false;
}

void DraggableNumber::focusGained (FocusChangeType cause)
{
    juce::Label::focusGained (cause);
    onActiveChange (true);
}

void DraggableNumber::focusLost (FocusChangeType cause)
{
    juce::Label::focusLost (cause);
    onActiveChange (false);
}

//==============================================================================
void DraggableNumber::editorShown (juce::Label*, juce::TextEditor& textEditor)
{
    // Kept for editorHidden, which puts it back when the typed text gives no usable number.
    textBeforeEdit = getText();
    onActiveChange (true);
    onDragStart();
    textEditor.setJustification (juce::Justification::centredLeft);
    textEditor.repaint();
}

void DraggableNumber::editorHidden (juce::Label*, juce::TextEditor& textEditor)
{
    // Asks about child components too, so the field stays active while the focus is still inside
    // it.
    onActiveChange (hasKeyboardFocus (true));

    // Typed digits are shown as typed (the general form), not cut to the last dragged place.
    dragDigit = 0;

    // Text without a number ("", "-", "x"), or with one no limit brings back to a finite value,
    // leaves the value as it was. On Return the label has already taken the typed text.
    if (const auto typed = kvb::ParamUtils::leadingNumber (textEditor.getText()); typed && std::isfinite (limited (*typed)))
        setValue (*typed, false);
    else
        setText (textBeforeEdit, juce::dontSendNotification);

    // The label takes the editor's text after this; give it the limited number.
    textEditor.setText (getText(), false);
    // Comes last, when the label already shows the final number, so the callback can read it from
    // the field.
    onDragEnd();
}
} // namespace cmn
