#pragma once

#include "app/settings/ISettingsDialogPanel.h"
#include "ui/controls/MainToolbarButton.h"
#include "ui/controls/SettingsToolbarButton.h"

#include <memory>

namespace cmn
{
class KvLook;
class PluginEditor;
class PluginProcessor;
class PropertiesSearchPanel;

/** The content of the settings window: a row of page buttons over the pages and a search
    mode that overlays every page with the matching rows. This product has one page, "Audio":
    the device set-up in the standalone program, latency and tail length in a host. Closing
    the dialog writes the shared settings file; in the standalone program, a device set-up
    chosen in it that leaves no device open is told in the editor. */
class SettingsDialog : public juce::Component
{
public:
    explicit SettingsDialog (PluginEditor& editor);
    ~SettingsDialog() override;

    /** Rebuilds the pages, their buttons and the search overlay from the current devices. */
    void createPages();

    int getCurrentPage() const noexcept { return currentPage; }
    int getNumPages() const noexcept { return pages.size(); }
    ISettingsDialogPanel* getPage (int index) const noexcept { return pages[index]; }
    SettingsToolbarButton* getPageButton (int index) const noexcept { return pageButtons[index]; }
    MainToolbarButton& getSearchButton() noexcept { return searchButton; }
    PropertiesSearchPanel* getSearchPanel() const noexcept { return searchPanel.get(); }
    const juce::ComponentBoundsConstrainer& getConstrainer() const noexcept { return constrainer; }

    /** The page index the next dialog opens with (kept across dialogs in a process). */
    static int getLastPage() noexcept;

    /** The radio group of the page buttons. */
    static int getPageButtonRadioGroup() noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void showPage (int index);

    std::shared_ptr<KvLook> look;
    PluginProcessor& processor;
    PluginEditor& editor;
    juce::ComponentBoundsConstrainer constrainer;
    MainToolbarButton searchButton;
    std::unique_ptr<PropertiesSearchPanel> searchPanel;
    int currentPage = 0;
    juce::OwnedArray<ISettingsDialogPanel> pages;
    juce::OwnedArray<SettingsToolbarButton> pageButtons;
    // The standalone program's chosen device set-up when the dialog opened.
    juce::String audioSetupAtOpen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};
} // namespace cmn
