#include "ui/presets/PresetsSaveDialog.h"
#include "core/Preset.h"
#include "ui/controls/FindParentEditor.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/look/ColourTable.h"
#include "ui/presets/PresetNameCheck.h"

namespace zbd
{
void PresetsSaveDialog::RingedButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);

    // The look draws no focus on buttons: the ring of a focused field, around the button.
    if (hasKeyboardFocus (false))
    {
        g.setColour (findColour ((int) ThemeColourId::textEditorCaret));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 5.0f, 2.0f);
    }
}

//==============================================================================
PresetsSaveDialog::PresetsSaveDialog()
{
    setName ("Save preset");

    publicToggle.setClickingTogglesState (true);
    // Never given a size, so never seen: Tab must not hand it the keys, where Space would toggle it unseen.
    publicToggle.setWantsKeyboardFocus (false);
    // Tab goes round the fields and the buttons and never leaves the dialog for the editor behind its veil.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    for (auto* c : std::initializer_list<juce::Component*> { &nameLabel, &nameField, &categoryLabel, &categoryField,
                                                             &publicToggle, &okButton, &cancelButton })
        addAndMakeVisible (c);

    cancelButton.onClick = [this]
    {
        if (auto* frame = getParentComponent())
            frame->setVisible (false);
    };

    // Return in a field presses OK and Escape Cancel, as in any dialog; the fields would
    // otherwise swallow both keys.
    for (auto* field : { &nameField, &categoryField })
    {
        field->onReturnKey = [this] { pressOk(); };
        field->onEscapeKey = [this] { cancelButton.onClick(); };
    }

    styleLabel (nameLabel, "Name:");
    styleEditor (nameField);
    styleLabel (categoryLabel, "Category:");
    styleEditor (categoryField);

    setSize (400, 200);
}

PresetsSaveDialog::~PresetsSaveDialog() = default;

void PresetsSaveDialog::styleLabel (juce::Label& label, const juce::String& text)
{
    label.setName (text);
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setEditable (false, false);
    label.setJustificationType (juce::Justification::bottomLeft);
}

void PresetsSaveDialog::styleEditor (juce::TextEditor& field)
{
    field.setJustification (juce::Justification::centred);
    field.setMultiLine (false, false);

    const auto theme = [this] (ThemeColourId id) { return findColour ((int) id); };
    field.setColour (juce::TextEditor::backgroundColourId, theme (ThemeColourId::canvasBackground));
    field.setColour (juce::TextEditor::textColourId, theme (ThemeColourId::canvasText));
    field.setColour (juce::TextEditor::highlightColourId, juce::TextEditor().findColour (juce::TextEditor::highlightColourId));
    field.setColour (juce::TextEditor::outlineColourId, theme (ThemeColourId::popupMenuOutline).withAlpha ((juce::uint8) 191));
    field.setColour (juce::TextEditor::focusedOutlineColourId, theme (ThemeColourId::textEditorCaret));
    field.setColour (juce::CaretComponent::caretColourId, theme (ThemeColourId::textEditorCaret));
    field.applyColourToAllText (theme (ThemeColourId::canvasText), true);
}

void PresetsSaveDialog::setup (const kvb::Preset* existingPreset, const juce::File& oldFile)
{
    newPreset = existingPreset == nullptr;

    const auto title = newPreset ? juce::String ("Preset Saving") : juce::String ("Preset Editing");
    setName (title);
    if (auto* frame = getParentComponent())
    {
        frame->setName (title);
        frame->repaint();
    }

    nameField.setText (newPreset ? juce::String ("MyPreset") : existingPreset->name, false);
    categoryField.setText (newPreset ? juce::String() : existingPreset->category, false);
    // The proposed name is selected, so typing replaces it.
    nameField.selectAll();

    publicToggle.setToggleState (false, juce::dontSendNotification);
    extraText = {};

    okButton.onClick = [this, oldFile] { onOkClicked (oldFile); };
}

void PresetsSaveDialog::pressOk()
{
    if (okButton.onClick != nullptr)
        okButton.onClick();
}

juce::Button* PresetsSaveDialog::getFocusedButton()
{
    for (auto* button : { &okButton, &cancelButton })
        if (button->hasKeyboardFocus (false))
            return button;
    return nullptr;
}

bool PresetsSaveDialog::keyPressed (const juce::KeyPress& key)
{
    // A button that holds the keys takes Return itself; Space presses it too.
    if (key == juce::KeyPress::spaceKey)
    {
        if (auto* button = getFocusedButton())
        {
            button->triggerClick();
            return true;
        }
        return false;
    }

    if (key == juce::KeyPress::returnKey)
    {
        pressOk();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        cancelButton.onClick();
        return true;
    }

    return false;
}

void PresetsSaveDialog::onOkClicked (const juce::File& oldFile)
{
    // Blanks around a name are never meant: "   " would become a file named by blanks.
    const auto name = nameField.getText().trim();
    const auto category = categoryField.getText();

    // The name and category become a file and a folder inside the presets folder.
    if (const auto problem = checkPresetNameAndCategory (name, category); problem.isNotEmpty())
    {
        const bool nameAtFault = checkPresetNameAndCategory (name, {}).isNotEmpty();
        showMessage (problem, nameAtFault ? nameField : categoryField);
        return;
    }

    PresetSaveInfo info;
    info.name = name;
    info.category = category;
    info.isPublic = publicToggle.getToggleState();
    info.extraText = extraText;
    if (! newPreset)
        info.previousFile = oldFile;

    if (onSave != nullptr)
        onSave (info);

    if (auto* frame = getParentComponent())
        frame->setVisible (false);
}

void PresetsSaveDialog::showMessage (const juce::String& text, juce::TextEditor& fieldToMend)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    juce::Component* host = cmn::findParentEditor (parent);
    cmn::FullClientDialog::showMessageWithCallback (host != nullptr ? *host : *parent, text, nullptr, "Okay");

    // However the message goes (its button, Return, its dismiss button), typing goes on in
    // the field to mend, with the refused text selected so it can be typed over.
    auto& modal = *juce::ModalComponentManager::getInstance();
    if (auto* message = cmn::FullClientDialog::findInList (modal.getModalComponent (0)))
        modal.attachCallback (message, juce::ModalCallbackFunction::create (
                                           [field = juce::Component::SafePointer<juce::TextEditor> (&fieldToMend)] (int)
                                           {
                                               if (field != nullptr && field->isShowing())
                                               {
                                                   field->grabKeyboardFocus();
                                                   field->selectAll();
                                               }
                                           }));
}

void PresetsSaveDialog::resized()
{
    auto area = getLocalBounds();
    const auto w = area.getWidth();

    area.removeFromBottom (juce::jmin (8, area.getHeight()));
    const auto strip = area.removeFromBottom (juce::jmin (28, area.getHeight()));

    const auto half = juce::jmin (w, juce::roundToInt (w * 0.5));
    const auto gapLeft = juce::jmin (5, half);
    const auto gapRight = juce::jmin (5, w - half);
    okButton.setBounds (0, strip.getY(), half - gapLeft, strip.getHeight());
    cancelButton.setBounds (half + gapRight, strip.getY(), w - half - gapRight, strip.getHeight());

    for (auto* c : std::initializer_list<juce::Component*> { &nameLabel, &nameField, &categoryLabel, &categoryField })
        c->setBounds (area.removeFromTop (juce::jmin (32, area.getHeight())));
}

void PresetsSaveDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::sidebarBackground));
}

void PresetsSaveDialog::lookAndFeelChanged()
{
    styleLabel (nameLabel, "Name:");
    styleEditor (nameField);
    styleLabel (categoryLabel, "Category:");
    styleEditor (categoryField);
}
} // namespace zbd
