/*
 * Implements three kinds of row: a switch, a click action and a number field. The switch and the
 * number share a juce::Value with their creator, so an edit goes straight to the data. A clone
 * refers to the same source, so original and copy change together. An action row carries a
 * callback instead, which its clone copies. The switch keeps no state of its own and reads the
 * value anew at each paint.
 */
#include "ui/controls/PropertiesPanel.h"

#include "ui/controls/DraggableNumber.h"
#include "ui/look/Fonts.h"
#include "ui/look/ThemeColour.h"

#include <limits>

namespace cmn
{
//==============================================================================
PropertiesPanel::BoolComponent::BoolComponent (const juce::String& name, const juce::StringArray& stateTexts,
                                               const juce::Value& valueToControl)
    : PropertiesPanelProperty (name),
      texts (stateTexts),
      value (valueToControl)
{
    // Missing texts are filled with empty ones, so the array has an off and an on entry whatever
    // the caller gave.
    while (texts.size() < 2)
        texts.add ({});

    setLookAndFeel (&juce::LookAndFeel::getDefaultLookAndFeel());
    // A change made elsewhere, for instance through a clone, reaches valueChanged and repaints
    // this row.
    value.addListener (this);
}

PropertiesPanel::BoolComponent::~BoolComponent()
{
    value.removeListener (this);
    // The look is shared and not owned by the row, so the link is dropped before the row goes.
    setLookAndFeel (nullptr);
}

bool PropertiesPanel::BoolComponent::getState() const
{
    return (bool) value.getValue();
}

std::unique_ptr<PropertiesPanelProperty> PropertiesPanel::BoolComponent::clone()
{
    return std::make_unique<BoolComponent> (getName(), texts, value);
}

bool PropertiesPanel::BoolComponent::isRowEnabled() const
{
    auto* parent = getParentComponent();
    return isEnabled() && (parent == nullptr || parent->isEnabled());
}

void PropertiesPanel::BoolComponent::paintState (juce::Graphics& g, bool disabledTextFades)
{
    const auto on = getState();
    const auto hovered = isMouseOver (false);

    // An on row gets alpha 0.9, hover alone 0.7, and an off row without the mouse no highlight at
    // all.
    if (on || hovered)
    {
        g.setColour (findColour (juce::TextButton::buttonColourId).withAlpha (on ? 0.9f : 0.7f));
        g.fillPath (getControlHighlight());
    }

    auto colour = findThemeColour (*this, ThemeColourId::panelText);
    // About half opacity; the cast picks the overload that takes 0 to 255 instead of the float one
    // that takes 0 to 1.
    if (disabledTextFades && ! isRowEnabled())
        colour = colour.withAlpha ((juce::uint8) 128);

    drawTextWithHeight (g, texts[on ? 1 : 0], getControlArea().toFloat(), colour, 14.0f, juce::Justification::centred);
}

void PropertiesPanel::BoolComponent::paint (juce::Graphics& g)
{
    paintState (g, true);
    paintLabel (g);
}

bool PropertiesPanel::BoolComponent::hitTest (int x, int y)
{
    // This decides more than clicks: over the label half, or while the row is disabled, no mouse
    // events arrive, so the hover highlight stays away too.
    return isRowEnabled() && getControlArea().contains (x, y);
}

void PropertiesPanel::BoolComponent::mouseUp (const juce::MouseEvent&)
{
    // Value tells its listeners asynchronously, so the repaint below does not wait for
    // valueChanged.
    value = ! getState();
    repaint();
}

void PropertiesPanel::BoolComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PropertiesPanel::BoolComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void PropertiesPanel::BoolComponent::valueChanged (juce::Value&)
{
    repaint();
}

//==============================================================================
PropertiesPanel::ActionComponent::ActionComponent (std::function<void()> callbackToUse, const juce::String& glyphToUse,
                                                   const juce::String& name, bool top, bool bottom)
    : PropertiesPanelProperty (name),
      callback (std::move (callbackToUse)),
      glyph (glyphToUse),
      shapeTop (top),
      shapeBottom (bottom)
{
    // With the label hidden the control area is the full row, and paint draws the name itself.
    hideLabel = true;
    roundTop = top;
    roundBottom = bottom;
}

PropertiesPanel::ActionComponent::~ActionComponent() = default;

std::unique_ptr<PropertiesPanelProperty> PropertiesPanel::ActionComponent::clone()
{
    // The shape flags are passed on, as a section may have overwritten roundTop and roundBottom
    // since construction.
    return std::make_unique<ActionComponent> (callback, glyph, getName(), shapeTop, shapeBottom);
}

void PropertiesPanel::ActionComponent::paint (juce::Graphics& g)
{
    // The icon gets a square at the left and the name the rest: a 600 by 32 row gives s = 32 and
    // leaves 568 px for the text.
    const auto s = juce::jmin (getWidth(), getHeight());

    if (hovered)
    {
        g.setColour (findThemeColour (*this, ThemeColourId::panelBackgroundActive));
        g.fillPath (makePartlyRoundedRectangle (getLocalBounds().toFloat(), 8.0f, shapeTop, shapeTop, shapeBottom, shapeBottom));
    }

    const auto colour = findThemeColour (*this, ThemeColourId::panelText);
    drawIconGlyph (g, glyph, { 0, 0, s, getHeight() }, colour, 12);
    drawDefaultText (g, getName(), { s, 0, getWidth() - s, getHeight() }, colour, juce::Justification::centredLeft);
}

void PropertiesPanel::ActionComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PropertiesPanel::ActionComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

// An empty callback does nothing, and no member is used after the call, since the row may be gone
// by then.
void PropertiesPanel::ActionComponent::mouseUp (const juce::MouseEvent&)
{
    // A copy: the callback may rebuild the panel and delete this row.
    if (auto call = callback)
        call();
}

//==============================================================================
template <typename ValueType>
PropertiesPanel::EditableComponent<ValueType>::EditableComponent (const juce::String& name, const juce::Value& valueToControl,
                                                                  double minimum, double maximum,
                                                                  std::function<void (float)> callbackToUse)
    : PropertiesPanelProperty (name),
      value (valueToControl),
      callback (std::move (callbackToUse)),
      number (std::make_unique<DraggableNumber> (std::is_integral_v<ValueType> ? DraggableNumber::integerDisplay
                                                                               : DraggableNumber::digitDrag))
{
    number->setFont (number->getFont().withHeight (14.0f));
    // The starting text is set without notification. From referTo on, the number's text and the
    // row's value share one source, so an edit on either side reaches the other.
    number->setText (value.toString(), juce::dontSendNotification);
    number->getTextValue().referTo (value);
    // Single and double clicks open the editor, and the last false keeps the typed text when focus
    // is lost.
    number->setEditable (true, true, false);
    // Dragging the number changes it; it must not scroll the panel.
    number->setViewportIgnoreDragFlag (true);

    // A whole number holds no more than its type does: a larger typed one would wrap when read back.
    if constexpr (std::is_integral_v<ValueType>)
    {
        // These are defaults that the limits below replace. An int row made with 0 and 127 runs
        // from -2147483648 to 127, because a minimum of 0 means none.
        number->setMinimum ((double) std::numeric_limits<ValueType>::lowest());
        number->setMaximum ((double) std::numeric_limits<ValueType>::max());
    }
    if (minimum != 0.0)
        number->setMinimum (minimum);
    if (maximum != 0.0)
        number->setMaximum (maximum);
    if (callback)
        number->onValueChange = callback;

    // The text editor is made anew each time it opens, so its border, alignment and character
    // filter are set at each showing. The 0 means no length limit.
    number->onEditorShow = [this]
    {
        if (auto* editor = number->getCurrentTextEditor())
        {
            editor->setBorder (juce::BorderSize<int> (2, 1, 4, 1));
            editor->setJustification (juce::Justification::centredLeft);
            editor->setInputRestrictions (0, getAllowedCharacters());
        }
    };

    addAndMakeVisible (*number);
}

// Defined here, where DraggableNumber is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
template <typename ValueType>
PropertiesPanel::EditableComponent<ValueType>::EditableComponent::~EditableComponent() = default;

template <typename ValueType>
juce::String PropertiesPanel::EditableComponent<ValueType>::getAllowedCharacters()
{
    return std::is_integral_v<ValueType> ? "0123456789-" : "0123456789.-";
}

template <typename ValueType>
std::unique_ptr<PropertiesPanelProperty> PropertiesPanel::EditableComponent<ValueType>::clone()
{
    // For an int row the copy starts with the type's limits, and the calls below replace them.
    auto copy = std::make_unique<EditableComponent<ValueType>> (getName(), value, 0.0, 0.0, callback);

    // The limits in force, including one set on the number after construction (and a limit of 0).
    auto& target = copy->getNumber();
    if (number->hasMinimumLimit())
        target.setMinimum (number->getMinimum());
    if (number->hasMaximumLimit())
        target.setMaximum (number->getMaximum());

    return copy;
}

template <typename ValueType>
void PropertiesPanel::EditableComponent<ValueType>::paint (juce::Graphics& g)
{
    paintLabel (g);
}

template <typename ValueType>
void PropertiesPanel::EditableComponent<ValueType>::resized()
{
    number->setBounds (getControlArea());
}

// The template bodies live in this file, so other files can link to these two types alone; a
// further number type needs its own line here.
template class PropertiesPanel::EditableComponent<int>;
template class PropertiesPanel::EditableComponent<float>;
} // namespace cmn
