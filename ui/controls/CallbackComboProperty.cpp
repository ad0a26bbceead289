/*
 * Builds a property row around a combo box and passes the user's choice on to a callback. The
 * constructor fills the box before it attaches the change handler, and that handler compares each
 * choice with the text the row was built with. The variant with the test button reuses all of this
 * and lays out just the right half anew.
 */
#include "ui/controls/CallbackComboProperty.h"

namespace cmn
{
CallbackComboProperty::CallbackComboProperty (const juce::String& name, const juce::StringArray& itemsToShow,
                                              const juce::String& current,
                                              std::function<void (const juce::String&)> onSelectToUse)
    : PropertiesPanelProperty (name),
      items (itemsToShow),
      currentText (current),
      onSelect (std::move (onSelectToUse))
{
    // Item ids start at 1 because a combo box uses 0 for "nothing selected".
    comboBox.addItemList (items, 1);
    comboBox.getProperties().set ("Style", "Inspector");
    // This notification arrives later, when onChange is already attached; the comparison with
    // currentText there drops it.
    comboBox.setText (currentText, juce::sendNotificationAsync);

    comboBox.onChange = [this]
    {
        const auto text = comboBox.getText();
        // currentText keeps its first value: in a row built with A, choosing B calls the callback
        // and going back to A does not.
        if (text == currentText)
            return;

        // A copy: the callback may rebuild the page and delete this row.
        if (auto call = onSelect)
            call (text);
    };

    addAndMakeVisible (comboBox);
}

CallbackComboProperty::~CallbackComboProperty() = default;

std::unique_ptr<PropertiesPanelProperty> CallbackComboProperty::clone()
{
    // The variant below inherits this, so its clone has no test button.
    return std::make_unique<CallbackComboProperty> (getName(), items, currentText, onSelect);
}

void CallbackComboProperty::paint (juce::Graphics& g)
{
    paintLabel (g);
}

void CallbackComboProperty::resized()
{
    comboBox.setBounds (getControlArea());
}

//==============================================================================
CallbackComboPropertyWithTestButton::CallbackComboPropertyWithTestButton (const juce::String& name, const juce::StringArray& itemsToShow,
                                                                          const juce::String& current,
                                                                          std::function<void (const juce::String&)> onSelectToUse)
    : CallbackComboProperty (name, itemsToShow, current, std::move (onSelectToUse))
{
    testButton.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (testButton);
}

CallbackComboPropertyWithTestButton::~CallbackComboPropertyWithTestButton() = default;

void CallbackComboPropertyWithTestButton::resized()
{
    const auto area = getControlArea();
    const auto cw = area.getWidth();
    const auto m = juce::jmin (cw, 70);

    // In a row 300 wide with a control area of 150, the box takes x 150 to 230 and the button x
    // 238 to 292. An area of 70 or less leaves the box no width.
    testButton.setBounds (getWidth() - m + 8, 5, juce::jmax (m - 16, 0), juce::jmax (getHeight() - 10, 0));
    comboBox.setBounds (getWidth() - cw, 0, cw - m, getHeight());
}
} // namespace cmn
