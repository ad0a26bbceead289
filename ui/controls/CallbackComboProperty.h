#pragma once

#include "ui/controls/PropertiesPanelProperty.h"

#include <functional>

namespace cmn
{
/** A row with a combo box in its right half; choosing an item other than the one it was
    built with calls onSelect with the item's text. */
class CallbackComboProperty : public PropertiesPanelProperty
{
public:
    CallbackComboProperty (const juce::String& name, const juce::StringArray& items, const juce::String& currentText,
                           std::function<void (const juce::String&)> onSelect);
    ~CallbackComboProperty() override;

    /** A plain combo row with the same name, items, current text and callback. */
    std::unique_ptr<PropertiesPanelProperty> clone() override;

    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    const juce::String& getCurrentText() const noexcept { return currentText; }
    const juce::StringArray& getItems() const noexcept { return items; }

    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    juce::ComboBox comboBox;

private:
    juce::StringArray items;
    juce::String currentText;
    std::function<void (const juce::String&)> onSelect;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackComboProperty)
};

/** A combo row with a "Test" button beside the box; the creator sets the button's onClick. */
class CallbackComboPropertyWithTestButton : public CallbackComboProperty
{
public:
    CallbackComboPropertyWithTestButton (const juce::String& name, const juce::StringArray& items,
                                         const juce::String& currentText,
                                         std::function<void (const juce::String&)> onSelect);
    ~CallbackComboPropertyWithTestButton() override;

    juce::TextButton& getTestButton() noexcept { return testButton; }

    void resized() override;

private:
    juce::TextButton testButton { "Test" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackComboPropertyWithTestButton)
};
} // namespace cmn
