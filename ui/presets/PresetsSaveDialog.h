#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace kvb
{
class Preset;
}

namespace zbd
{
/** What the save dialog reports: the name and category as typed, the public flag and the
    extra text (both passed along unread), and in editing mode the file the edited preset
    came from, which the receiver removes once the new file is safely written. */
struct PresetSaveInfo
{
    juce::String name;
    juce::String category;
    bool isPublic = false;
    juce::String extraText;
    juce::File previousFile;
};

/** Asks for the name and category of a user preset, for a new preset or for editing the
    current one. It writes nothing: OK reports a PresetSaveInfo to onSave and closes the
    frame around it (its parent); Cancel only closes. */
class PresetsSaveDialog : public juce::Component
{
public:
    PresetsSaveDialog();
    ~PresetsSaveDialog() override;

    /** Told on OK with a usable name; set by the preset bar. */
    std::function<void (const PresetSaveInfo&)> onSave;

    /** Prepares one use: a new preset (no preset given; "Preset Saving", "MyPreset", no
        category) or the given preset ("Preset Editing", its name and category). The old file
        is the edited preset's file and is reported with the save. */
    void setup (const kvb::Preset* existingPreset, const juce::File& oldFile);

    /** The OK button: trims the name, refuses an unusable name or category with a message
        inside the editor (after which the keyboard focus is back in the field at fault),
        otherwise reports and closes. */
    void onOkClicked (const juce::File& oldFile);

    /** Return presses OK and Escape Cancel, wherever the focus is inside the dialog; on a
        button that holds the keys, Return and Space press that button. */
    bool keyPressed (const juce::KeyPress&) override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    juce::TextEditor& getNameField() noexcept { return nameField; }
    juce::TextEditor& getCategoryField() noexcept { return categoryField; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getCategoryLabel() noexcept { return categoryLabel; }
    juce::ToggleButton& getPublicToggle() noexcept { return publicToggle; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    bool isNewPreset() const noexcept { return newPreset; }

    void styleLabel (juce::Label& label, const juce::String& text);
    void styleEditor (juce::TextEditor& field);

private:
    /** A text button that wears the fields' focus ring while it holds the keys. */
    class RingedButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    void showMessage (const juce::String& text, juce::TextEditor& fieldToMend);
    juce::Button* getFocusedButton();
    void pressOk();

    bool newPreset = true;
    juce::String extraText;
    juce::Label nameLabel, categoryLabel;
    juce::TextEditor nameField, categoryField;
    juce::ToggleButton publicToggle { "Public" };
    RingedButton okButton { "OK" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsSaveDialog)
};
} // namespace zbd
