#pragma once

#include "core/FlaggedParameterAttachment.h"

namespace cmn
{
/** The status bar's input channel selector: a combo box bound to the processor's "in_mode"
    choice parameter. Stays empty when the processor has no such choice parameter. */
class InputSelector : public juce::Component
{
public:
    /** Binds to the "in_mode" parameter of the editor's processor. */
    explicit InputSelector (juce::AudioProcessorEditor& editor);
    ~InputSelector() override;

    /** The combo box, or nullptr when the selector is empty. */
    juce::ComboBox* getComboBox() const noexcept { return comboBox.get(); }

    /** True when the combo box is bound to the parameter. */
    bool isAttached() const noexcept { return attachment != nullptr; }

    void resized() override;

private:
    std::unique_ptr<juce::ComboBox> comboBox;
    // Declared after the combo box it refers to, so it goes first.
    std::unique_ptr<FlaggedParameterAttachment::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputSelector)
};
} // namespace cmn
