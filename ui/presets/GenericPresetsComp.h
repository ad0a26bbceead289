#pragma once

#include "core/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kvb
{
/** The maker's generic preset selector: a combo box whose popup lists the presets of a
    preset manager by vendor and category, followed by the preset actions (reset, save, save
    as, delete, copy, paste, load from file, go to or choose the presets folder), an inline
    name editor for saving under a typed name and two optional arrow buttons. The combo box
    shows the current preset's name with "*" while it is modified.

    Manager callbacks may come from any thread: their work is handed to the message thread
    through the asynchronous update, and nothing waits for the message thread. */
class PresetsComp : public juce::Component,
                    public PresetManager::Listener,
                    public juce::AsyncUpdater
{
public:
    /** The combo box: Left/Up and Right/Down step through the presets, Return opens the popup. */
    class PresetComboBox : public juce::ComboBox
    {
    public:
        explicit PresetComboBox (PresetManager& manager) : presetManager (&manager) {}
        bool keyPressed (const juce::KeyPress&) override;

    private:
        PresetManager* presetManager;
    };

    explicit PresetsComp (PresetManager& manager);
    ~PresetsComp() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Asks for a presets folder, hands the choice to the manager, then runs the continuation
        (when given) whether or not a folder was chosen. */
    virtual void chooseUserPresetFolder (std::function<void()> continuation);
    /** Adds the preset menu to the root menu; returns the larger of the first id and the
        largest id added. */
    virtual int addPresetItems (int firstItemId);
    /** Adds a separator and the preset actions; returns the last id used. */
    virtual int addPresetActionItems (int firstItemId);
    /** Adds a separator and the clipboard and file items; returns the last id used. */
    virtual int addClipboardItems (int firstItemId);
    /** Adds a separator and the folder items; returns the last id used. */
    virtual int addFolderItems (int firstItemId);
    /** Shows the name editor for saving under a typed name. */
    virtual void showNameEditor();
    /** Recomputes the display text and triggers the asynchronous update. Any thread. */
    virtual void updatePresetName();
    /** Loads a pasted or read preset as the manager's external preset, or reports that it cannot. */
    virtual void loadPastedPreset (std::unique_ptr<Preset> preset);

    /** Makes the button an arrow to the previous or next preset. */
    void setupNavigationButton (juce::Button& button, bool isNext);

    /** Saves the current state as a preset file at that path relative to the presets folder;
        nothing when the folder is missing or the path leads out of it. */
    void saveToPresetsFolder (const juce::String& relativePath);

    void handleAsyncUpdate() override;

    void presetsListChanged() override;
    void presetDirtyStateChanged() override;
    void currentPresetChanged() override;

    PresetComboBox& getComboBox() noexcept { return *comboBox; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::Button* getPreviousButton() const noexcept { return previousButton.get(); }
    juce::Button* getNextButton() const noexcept { return nextButton.get(); }

    /** The text the combo box shall show. Any thread. */
    juce::String getDisplayText() const;

    /** Whether the file is a preset file (the manager's extension, any case) inside the
        presets folder: the only files delete and edit act on. */
    static bool isPresetFileInFolder (const juce::File& file, const juce::File& folder, const juce::String& extension);

    /** The question asked before a preset's file is deleted; it names the preset, and its
        category when it has one. */
    static juce::String deleteQuestion (const Preset& preset);

protected:
    /** A menu item per preset, grouped by vendor and then category, both in character-code
        order; within a group the items keep the list order. */
    struct VendorGroup
    {
        std::map<juce::String, std::vector<juce::PopupMenu::Item>> categories;
        std::vector<juce::PopupMenu::Item> uncategorised;
    };

    /** Groups the manager's presets; item id = list key + 1, the action loads the preset.
        maxItemId grows to the largest id made. */
    std::map<juce::String, VendorGroup> groupPresetItems (int& maxItemId);

    /** A vendor's menu: one submenu per category, then the uncategorised items, either in
        list order or sorted by name. The group's items are moved into the menu. */
    static juce::PopupMenu makeVendorMenu (VendorGroup& group, bool sortUncategorisedByName);

    /** A menu item that loads the preset when chosen. */
    juce::PopupMenu::Item makePresetItem (int key, PresetManager::PresetPtr preset);

    /** Refills the root menu with the generic menu, through the virtual operations. */
    void fillGenericMenu();

    /** True (and the work handed to the message thread) when called on another thread. */
    bool deferToMessageThread (std::atomic<bool>& pendingFlag);

    PresetManager& presetManager;
    std::unique_ptr<PresetComboBox> comboBox;
    juce::TextEditor nameEditor;
    std::unique_ptr<juce::Button> previousButton, nextButton;
    std::shared_ptr<juce::FileChooser> chooser;

    std::atomic<bool> listChangePending { false }, currentChangePending { false };

private:
    /** Appends an item with the next id whose action refreshes the name, then acts on the bar. */
    void addActionItem (int& id, const juce::String& text, std::function<void (PresetsComp&)> action);
    void deletePresetFile();
    void nameEntered();
    void hideNameEditor();

    juce::String displayText;
    mutable juce::CriticalSection displayTextLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComp)
};
} // namespace kvb
