#pragma once

#include "core/ProductPresetManager.h"
#include "ui/presets/FloatingWindow.h"
#include "ui/presets/GenericPresetsComp.h"
#include "ui/presets/PresetSearchWindow.h"
#include "ui/presets/PresetsSaveDialog.h"

#include <functional>
#include <memory>

namespace cmn
{
class KvLook;
class MainToolbarButton;
} // namespace cmn

namespace zbd
{
/** The preset area of the editor's toolbar: previous arrow, preset combo box and next arrow.
    The popup holds a row of six action buttons (reset, save, save as, open folder, search,
    delete) above the presets, which are ordered by vendor and category: other vendors as
    submenus, then the maker's and, after a separator, the user's categories and presets
    directly. The bar owns the save dialog (a modal floating window) and the preset search
    (a non-modal one) and runs the flows around saving, overwriting and deleting user
    presets; the files themselves are the preset manager's business. */
class PresetsComp : public kvb::PresetsComp
{
public:
    /** The row of action buttons at the top of the popup. */
    class PresetActionToolbar : public juce::Component
    {
    public:
        explicit PresetActionToolbar (PresetsComp& owner);
        ~PresetActionToolbar() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        cmn::MainToolbarButton& getResetButton() noexcept { return *resetButton; }
        cmn::MainToolbarButton& getSaveButton() noexcept { return *saveButton; }
        cmn::MainToolbarButton& getSaveAsButton() noexcept { return *saveAsButton; }
        cmn::MainToolbarButton& getOpenFolderButton() noexcept { return *openFolderButton; }
        cmn::MainToolbarButton& getSearchButton() noexcept { return *searchButton; }
        cmn::MainToolbarButton& getDeleteButton() noexcept { return *deleteButton; }

    private:
        std::unique_ptr<cmn::MainToolbarButton> makeButton (const juce::String& glyph, const juce::String& tooltip,
                                                            std::function<void (PresetsComp&)> action);

        PresetsComp& owner;
        PresetManager& presetManager;
        std::unique_ptr<cmn::MainToolbarButton> saveButton, saveAsButton, deleteButton, openFolderButton, resetButton, searchButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetActionToolbar)
    };

    /** The action callables in their menu form: each refreshes the displayed name first.
        The product installs none of them. */
    struct MenuActions
    {
        std::function<void()> reset, saveAs, save, deletePreset, search, copy, paste, loadFromFile, openFolder, chooseFolder;
    };

    explicit PresetsComp (PresetManager& manager);
    ~PresetsComp() override;

    int addPresetItems (int firstItemId) override;
    void presetsListChanged() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** Reloads the current preset. */
    void resetToCurrentPreset();
    /** Opens the save window for editing the current preset. */
    void showEditDialog();
    /** Opens the save window for a new preset. */
    void showSaveAsDialog();
    /** Opens the presets folder in the file browser through the safe opener. */
    void openPresetFolder();
    /** Refreshes the search window and shows it, min(400, editor height - 70) high, with the
        keyboard focus in its search field. */
    void showSearchWindow();
    /** Asks before deleting the current user preset's file. */
    void deleteCurrentPreset();

    /** The save dialog's report: trims the name, refuses unusable names, makes sure a presets
        folder exists, then saves through saveWithOverwriteCheck. */
    void handleSaveRequest (const PresetSaveInfo& info);

    /** Saves the user preset, asking first when it would replace another existing file. The
        edited preset's own file is replaced without asking, and removed only after a save
        under another name has succeeded. */
    static void saveWithOverwriteCheck (juce::Component::SafePointer<PresetsComp> bar, PresetManager& manager,
                                        const PresetSaveInfo& info);

    /** The overwrite question's answer: saves on a positive result. */
    void confirmOverwritePreset (int result, const PresetSaveInfo& info);
    /** The delete question's answer: deletes on a positive result. */
    void confirmDeletePreset (int result, const juce::File& file);

    /** Asks for a preset file and loads it as an external preset. */
    void showLoadPresetDialog();
    /** The current preset as XML text to the clipboard. */
    void copyPresetToClipboard();
    /** Preset XML from the clipboard loaded as an external preset. */
    void pastePresetFromClipboard();

    /** The ten actions in their menu form. */
    MenuActions createMenuActions();

    //==============================================================================
    PresetActionToolbar* getActionToolbar() const noexcept { return actionToolbar.get(); }
    cmn::FloatingWindow<PresetsSaveDialog, true>& getSaveWindow() noexcept { return saveWindow; }
    cmn::FloatingWindow<PresetSearchWindow, false>& getSearchWindow() noexcept { return searchWindow; }
    PresetManager& getProductPresetManager() noexcept { return productPresetManager; }

    /** Whether the current preset belongs to the user vendor. */
    bool isUserPresetCurrent() const;

    /** Where questions and messages open: the editor above the bar's parent, else the parent;
        null without a parent. */
    juce::Component* getDialogParent() const;

private:
    /** Saves now; after success removes the edited preset's old file when the name changed. */
    static bool saveAndRemovePrevious (juce::Component::SafePointer<PresetsComp> bar, PresetManager& manager,
                                       const PresetSaveInfo& info);

    PresetManager& productPresetManager;
    std::shared_ptr<cmn::KvLook> look;
    cmn::FloatingWindow<PresetsSaveDialog, true> saveWindow;
    cmn::FloatingWindow<PresetSearchWindow, false> searchWindow;
    std::shared_ptr<juce::FileChooser> loadChooser;
    std::unique_ptr<PresetActionToolbar> actionToolbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComp)
};
} // namespace zbd
