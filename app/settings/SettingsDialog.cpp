/*
 * Builds the settings window from whichever audio page fits the running program and lays a search
 * overlay over it. Pages, page buttons and overlay are made together in createPages, which runs at
 * opening and again whenever the search is left, so pointers to them do not outlast that call. The
 * search button is a member that survives the rebuild. The page index passes from one dialog to
 * the next through a file-level variable, and the device set-up noted at opening is compared with
 * the one at closing.
 */
#include "app/settings/SettingsDialog.h"

#include "app/settings/DAWAudioSettingsPanel.h"
#include "app/settings/SettingsFile.h"
#include "app/settings/StandaloneAudioSettingsPanel.h"
#include "core/AppAdapterImpl.h"
#include "core/PluginProcessor.h"
#include "ui/controls/PropertiesSearchPanel.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/IconGlyphs.h"
#include "ui/look/KvLook.h"
#include "ui/look/NameHash.h"

namespace cmn
{
namespace
{
int lastPage = 0;
constexpr int headerHeight = 40;
} // namespace

SettingsDialog::SettingsDialog (PluginEditor& editorToUse)
    : look (KvLook::getSharedInstance()),
      processor (editorToUse.getPluginProcessor()),
      editor (editorToUse)
{
    setLookAndFeel (look.get());
    constrainer.setMinimumOnscreenAmounts (600, 400, 400, 400);
    setInterceptsMouseClicks (false, true);

    searchButton.setButtonText (IconGlyphs::search);
    searchButton.setClickingTogglesState (true);
    searchButton.onClick = [this]
    {
        if (searchButton.getToggleState())
        {
            // The overlay is reached through the member each time, because createPages replaces
            // it.
            searchPanel->setVisible (true);
            searchPanel->getSearchEditor().grabKeyboardFocus();
            return;
        }

        // Leaving the search shows the pages as the copies left them.
        createPages();
        // This is already the new overlay that createPages has just made.
        searchPanel->setVisible (false);
        searchPanel->getSearchEditor().setText ({}, true);
    };
    addAndMakeVisible (searchButton);

    if (auto* manager = AppAdapterImpl::getInstance().getAudioDeviceManager())
        audioSetupAtOpen = StandaloneAudioSettingsPanel::chosenSetupText (*manager);

    // The remembered index must be in place before createPages, which limits it to the existing
    // pages and shows that one.
    currentPage = lastPage;
    createPages();
    setSize (690, 500);
}

SettingsDialog::~SettingsDialog()
{
    lastPage = currentPage;
    // The file is written directly here, without waiting for a posted save.
    SettingsFile::getInstance()->saveSettings();

    // A choice made here that leaves no device open is told as a start without one is: the
    // page shows it only while it is open.
    if (auto* manager = AppAdapterImpl::getInstance().getAudioDeviceManager();
        manager != nullptr && manager->getCurrentAudioDevice() == nullptr
        && StandaloneAudioSettingsPanel::chosenSetupText (*manager) != audioSetupAtOpen)
    {
        juce::Logger::writeToLog ("No audio device is open after the set-up chosen under Settings");
        processor.showOkMessageAsync (StandaloneAudioSettingsPanel::noDeviceMessage, nullptr);
    }

    // The overlay was given pointers to the pages' panels, so it goes before the pages. The look
    // is detached last, while the shared object is still held.
    searchPanel.reset();
    pages.clear();
    pageButtons.clear();
    setLookAndFeel (nullptr);
}

int SettingsDialog::getLastPage() noexcept
{
    return lastPage;
}

int SettingsDialog::getPageButtonRadioGroup() noexcept
{
    return (int) hashName ("settings_toolbar_button");
}

void SettingsDialog::createPages()
{
    pages.clear();
    pageButtons.clear();

    if (auto* manager = AppAdapterImpl::getInstance().getAudioDeviceManager())
        pages.add (new StandaloneAudioSettingsPanel (*manager));
    else
        pages.add (new DAWAudioSettingsPanel (processor));

    for (int i = 0; i < pages.size(); ++i)
    {
        auto* button = pageButtons.add (new SettingsToolbarButton (IconGlyphs::audio, "Audio"));
        button->setClickingTogglesState (true);
        button->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        button->setRadioGroupId (getPageButtonRadioGroup());
        // The index is captured by value, since the loop variable is gone when the button is
        // clicked.
        button->onClick = [this, i] { showPage (i); };
        addAndMakeVisible (button);
    }

    juce::Array<PropertiesPanel*> searched;
    for (auto* page : pages)
    {
        // Pages are added hidden; only the current one is shown further down.
        addChildComponent (page);
        if (auto* panel = page->getPropertiesPanel())
            searched.add (panel);
    }

    searchPanel = std::make_unique<PropertiesSearchPanel> (searched);
    addChildComponent (*searchPanel);
    // The overlay covers the whole dialog, so the button has to lie above it to remain clickable
    // for leaving the search.
    searchButton.toFront (false);

    // With one page, a remembered index of 3 becomes 0.
    currentPage = pages.isEmpty() ? 0 : juce::jlimit (0, pages.size() - 1, currentPage);

    // The button is lit without a notification, so its click handler does not run during the
    // build.
    if (auto* button = pageButtons[currentPage])
        button->setToggleState (true, juce::dontSendNotification);
    if (auto* page = pages[currentPage])
        page->setVisible (true);

    // New children have no bounds yet, and a rebuild leaves the dialog's size unchanged, so the
    // layout must be started by hand.
    resized();
}

void SettingsDialog::showPage (int index)
{
    // Hiding comes before showing, so a click on the current page's button leaves that page
    // visible.
    if (auto* page = pages[currentPage])
        page->setVisible (false);
    if (auto* page = pages[index])
        page->setVisible (true);

    currentPage = index;
    repaint();
}

void SettingsDialog::paint (juce::Graphics& g)
{
    paintSettingsCard (g, *this);
}

void SettingsDialog::resized()
{
    const auto w = getWidth(), h = getHeight();

    searchButton.setBounds (4, 1, 38, 38);

    if (searchPanel != nullptr)
        searchPanel->setBounds (0, 0, w, h);

    if (! pageButtons.isEmpty())
    {
        // The 96 pixels are 44 to the left of the buttons and 52 to the right. At a width of 690,
        // one button gets 594 pixels and two would get 297 each.
        const auto c = (w - 96) / pageButtons.size();
        for (int i = 0; i < pageButtons.size(); ++i)
            pageButtons[i]->setBounds (44 + i * c, 1, c, 38);
    }

    // At the opening height of 500 a page gets 460 pixels. The lower limit of 0 matters for the
    // first layout, which runs before the dialog has a size.
    for (auto* page : pages)
        page->setBounds (0, headerHeight, w, juce::jmax (h - headerHeight, 0));
}
} // namespace cmn
