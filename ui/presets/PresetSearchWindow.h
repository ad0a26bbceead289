#pragma once

#include "core/PresetManager.h"
#include "ui/controls/SearchEditor.h"
#include "ui/presets/PresetSearchIndex.h"

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
class KvLook;
}

namespace zbd
{
/** The preset search: a search field, the list of matching presets (vendor, name and
    category, best first) and a status line with the count. Every change of the text queries
    the index; a double click, or Return in the list, loads the preset and leaves the window
    open. Rows keep preset keys, never pointers: they are resolved against the manager's list
    whenever they are drawn or chosen, and a change of that list rebuilds the index and runs
    the search again, so a row whose preset is gone is dropped, never read. */
class PresetSearchWindow : public juce::Component,
                           public juce::KeyListener,
                           private kvb::PresetManager::Listener,
                           private juce::AsyncUpdater
{
public:
    /** One result: the preset's key in the manager's list and its uid, which must still match. */
    struct Row
    {
        int key = 0;
        juce::String uid;
    };

    /** The rows of one search. */
    class ResultsListModel : public juce::ListBoxModel
    {
    public:
        ResultsListModel (PresetSearchWindow& window, std::vector<Row> rows);

        int getNumRows() override { return (int) rows.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { choose (row); }
        void returnKeyPressed (int lastRowSelected) override { choose (lastRowSelected); }

        /** The row's preset when it is still in the manager's list, else null. */
        kvb::PresetManager::PresetPtr resolve (int row) const;

        const std::vector<Row>& getRows() const noexcept { return rows; }

        /** Told the chosen preset. */
        std::function<void (kvb::PresetManager::PresetPtr)> onPresetChosen;

    private:
        void choose (int row);

        PresetSearchWindow& window;
        std::vector<Row> rows;
    };

    explicit PresetSearchWindow (kvb::PresetManager& manager);
    ~PresetSearchWindow() override;

    /** Rebuilds the index, clears the text and shows the (empty) result of the empty query. */
    void refresh();

    /** Queries the index with the text and shows the hits that are still in the list. */
    void search (const juce::String& text);

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    /** Escape that the field or the list leaves alone closes the window (hides its frame). */
    bool keyPressed (const juce::KeyPress&) override;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    bool keyStateChanged (bool, juce::Component*) override { return false; }

    cmn::SearchEditor& getSearchField() noexcept { return searchField; }
    juce::ListBox& getResultsList() noexcept { return *resultsList; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    ResultsListModel* getResultsModel() const noexcept { return resultsModel.get(); }
    PresetSearchIndex& getIndex() noexcept { return index; }

private:
    void presetsListChanged() override;
    void handleAsyncUpdate() override;
    void listChanged();

    kvb::PresetManager& presetManager;
    PresetSearchIndex index;
    bool filled = false;
    std::unique_ptr<ResultsListModel> resultsModel;
    std::unique_ptr<juce::ListBox> resultsList;
    juce::Label statusLabel;
    cmn::SearchEditor searchField;
    std::shared_ptr<cmn::KvLook> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearchWindow)
};
} // namespace zbd
