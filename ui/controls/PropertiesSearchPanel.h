#pragma once

#include "ui/controls/PropertiesPanel.h"
#include "ui/controls/SearchEditor.h"

namespace cmn
{
/** The settings search: a search field over a results panel that shows copies of the rows of
    the searched pages whose name, or whose section's title, contains the text (any case),
    grouped by their sections in page order. The copies act on the same data as the pages'
    own rows; when a searched page rebuilds its rows, the results are made again from them. */
class PropertiesSearchPanel : public juce::Component,
                              private juce::AsyncUpdater
{
public:
    /** Takes the panels to search, in page order (the caller's list is emptied). */
    explicit PropertiesSearchPanel (juce::Array<PropertiesPanel*>& panelsToSearch);
    ~PropertiesSearchPanel() override;

    /** Rebuilds the results from the current search text; a search that finds nothing
        says "No settings match". */
    void updateResults();

    SearchEditor& getSearchEditor() noexcept { return editor; }
    PropertiesPanel& getResultsPanel() noexcept { return results; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void handleAsyncUpdate() override;

    SearchEditor editor;
    PropertiesPanel results;
    juce::Array<juce::Component::SafePointer<PropertiesPanel>> panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesSearchPanel)
};

/** The card of the settings window and the search overlay: a rounded panel with a 40-pixel
    header strip and a line under it. */
void paintSettingsCard (juce::Graphics&, juce::Component&);
} // namespace cmn
