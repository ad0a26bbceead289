/*
 * Finds the input mode parameter and, if it is a choice, builds a combo box and ties the two
 * together through an attachment. Without it the component keeps both pointers null, which is why
 * resized tests the box first.
 */
#include "ui/controls/InputSelector.h"

#include "core/ParamIds.h"
#include "core/PluginProcessor.h"

namespace cmn
{
namespace
{
juce::AudioParameterChoice* findChoiceParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // The first parameter with the id decides: if it is of another type, the cast gives nullptr
    // and the search ends there.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == id)
                return dynamic_cast<juce::AudioParameterChoice*> (parameter);

    return nullptr;
}
} // namespace

InputSelector::InputSelector (juce::AudioProcessorEditor& editor)
{
    auto& processor = editor.processor;
    auto* parameter = findChoiceParameter (processor, ParamIds::inMode);

    if (parameter == nullptr)
        return;

    comboBox = std::make_unique<juce::ComboBox>();
    comboBox->getProperties().set ("Style", "InputSelector");
    comboBox->setName (parameter->name);
    // Item ids start at 1 because a combo box reserves 0 for "nothing selected"; indices still
    // start at 0.
    comboBox->addItemList (parameter->choices, 1);
    comboBox->setSelectedItemIndex (0, juce::dontSendNotification);
    comboBox->setTooltip ("Input channels");
    comboBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Arrow keys would change the input channels unseen: the selector takes no keyboard focus.
    comboBox->setWantsKeyboardFocus (false);

    // Changes go through the processor's undo manager, as the parameter tree's own attachments do.
    auto* common = dynamic_cast<PluginProcessor*> (&processor);
    // A processor of another class has no undo manager to offer, so the attachment gets nullptr.
    attachment = std::make_unique<FlaggedParameterAttachment::ComboBoxAttachment> (*parameter, *comboBox,
                                                                                   common != nullptr ? &common->getUndoManager() : nullptr);
    addAndMakeVisible (*comboBox);
}

InputSelector::~InputSelector() = default;

void InputSelector::resized()
{
    if (comboBox != nullptr)
        comboBox->setBounds (getLocalBounds());
}
} // namespace cmn
