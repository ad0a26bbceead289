#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace cmn
{
/** A number field that can be typed into like a label and changed with the mouse: in digit
    mode the user points at a digit and drags it up or down; in integer mode the whole number
    is one target; in logarithmic mode a drag sweeps the range by a constant factor per pixel.
    Message thread only. */
class DraggableNumber : public juce::Label,
                        private juce::Label::Listener
{
public:
    /** How the mouse changes the number. */
    enum Mode
    {
        digitDrag = 0,
        integerDisplay = 1,
        logarithmicDrag = 2
    };

    explicit DraggableNumber (int mode);
    ~DraggableNumber() override;

    /** Sets the number (within the limits that are set) and shows it with as many decimals as the
        last grabbed digit; with notify the label's change notification is sent, and onValueChange
        is called when the number differs from the last one reported. */
    void setValue (double value, bool notify);

    /** The display text of a value: decimals -1 means 8; 0 gives the short general form. Outside
        integer mode the text always holds a decimal point. */
    juce::String formatValue (double value, int decimals) const;

    /** The decimal place under x (0 the integer part, k the k-th decimal), or -1 for none; bounds,
        when given, receive the glyphs to highlight. */
    int getDigitAt (int x, juce::Rectangle<float>* bounds = nullptr) const;

    /** Limits applied by setValue whenever their flag is set (0 is a limit like any other). A
        typed text is read up to its leading number; a text with none leaves the value as it was. */
    void setMinimum (double newMinimum) noexcept   { minimum = newMinimum; hasMinimum = true; }
    void setMaximum (double newMaximum) noexcept   { maximum = newMaximum; hasMaximum = true; }
    void clearLimits() noexcept                    { hasMinimum = hasMaximum = false; minimum = maximum = 0.0; }
    double getMinimum() const noexcept             { return minimum; }
    double getMaximum() const noexcept             { return maximum; }
    bool hasMinimumLimit() const noexcept          { return hasMinimum; }
    bool hasMaximumLimit() const noexcept          { return hasMaximum; }

    /** Pixels of a logarithmic drag across the whole range (values below 10 count as 10). */
    void setLogDragPixels (double pixels) noexcept { logDragPixels = pixels; }

    /** Whether a number too wide for the field ends in an ellipsis (true) or is cut and marked ">". */
    void setUseEllipsis (bool shouldUseEllipsis);

    /** A Ctrl-click sets the default value; the next Ctrl-click brings the previous value back. */
    void setResetOnCommandClick (bool shouldReset, double newDefaultValue) noexcept;

    int getMode() const noexcept          { return mode; }
    int getDragDigit() const noexcept     { return dragDigit; }
    int getHoverDigit() const noexcept    { return hoverDigit; }
    juce::Rectangle<float> getHoverBounds() const noexcept { return hoverBounds; }
    /** The last value reported through onValueChange. */
    double getLastValue() const noexcept  { return value; }

    /** Called with the new number when it changes with notification. */
    std::function<void (float)> onValueChange = [] (float) {};
    /** Called when a digit drag or a text edit starts, and when it ends. */
    std::function<void()> onDragStart = [] {};
    std::function<void()> onDragEnd = [] {};
    /** Called with true when the field becomes active (pressed, focused, edited), false when not. */
    std::function<void (bool)> onActiveChange = [] (bool) {};

    //==============================================================================
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    using juce::Label::editorShown;
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    double limited (double x) const noexcept;
    juce::Rectangle<int> getTextArea() const;
    void updateHover (int x);
    void updateColours();

    std::int16_t dragDigit = 0;
    std::int16_t hoverDigit = -1;
    juce::Rectangle<float> hoverBounds;
    double dragStartValue = 0.0;
    double value = 0.0;
    double logDragPixels = 256.0;
    int lastDragY = 0;
    double minimum = 0.0, maximum = 0.0;
    bool hasMinimum = false, hasMaximum = false;
    int mode = digitDrag;
    bool useEllipsis = true;
    bool resetOnCommandClick = false;
    bool resetToggled = false;
    double defaultValue = 0.0;
    double valueBeforeReset = 0.0;
    juce::Colour highlightColour, textColour;
    juce::String textBeforeEdit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableNumber)
};
} // namespace cmn
