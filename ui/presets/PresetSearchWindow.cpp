/*
 * Turns what is typed into a query of the preset index and shows the matches as a list from which
 * a preset can be loaded. Each search stores key and uid pairs in a new list model, and painting
 * or choosing a row goes back to the manager with that pair, so no preset pointer is kept in
 * between. The index stays empty until the first refresh, and list changes before it are ignored.
 * Later changes rebuild the index and repeat the search, by way of the async updater when they
 * arrive on another thread.
 */
#include "ui/presets/PresetSearchWindow.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"
#include "ui/look/IconGlyphs.h"
#include "ui/look/KvLook.h"
#include "ui/look/ThemeColour.h"

namespace zbd
{
namespace
{
    /** The column widths of the rows: vendor c, name the middle, category c2. */
    struct Columns
    {
        // Both widths round down, so the name column takes the leftover pixels: w = 592 gives c =
        // 148, c2 = 444 / 4 = 111 and 333 for the name.
        explicit Columns (int w) : c (w / 4), c2 ((w - w / 4) / 4) {}
        int c, c2;
    };
} // namespace

//==============================================================================
PresetSearchWindow::ResultsListModel::ResultsListModel (PresetSearchWindow& w, std::vector<Row> r)
    : window (w), rows (std::move (r))
{
}

kvb::PresetManager::PresetPtr PresetSearchWindow::ResultsListModel::resolve (int row) const
{
    // JUCE may ask a model to paint a row number at or past the row count, so the range is tested
    // before indexing.
    if (row < 0 || row >= (int) rows.size())
        return nullptr;

    auto preset = window.presetManager.getPresetByKey (rows[(size_t) row].key);
    // The key alone is not enough: after a rescan it may belong to another preset, and the uid
    // tells the two apart.
    return preset != nullptr && preset->uid == rows[(size_t) row].uid ? preset : nullptr;
}

void PresetSearchWindow::ResultsListModel::choose (int row)
{
    if (auto preset = resolve (row); preset != nullptr && onPresetChosen != nullptr)
        onPresetChosen (std::move (preset));
}

void PresetSearchWindow::ResultsListModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    // A row whose preset is gone stays blank until the next search replaces the model.
    const auto preset = resolve (row);
    if (preset == nullptr)
        return;

    const auto outline = findThemeColour (window, ThemeColourId::outline);
    if (selected)
    {
        // The outline colour at half strength was all but the rows' own background. The accent
        // ring stands out from the rows around in every theme, and the text stays readable on
        // the sidebar's highlight inside it. Inset clear of the list's own focus ring.
        const auto body = juce::Rectangle<float> (4.0f, 2.0f, (float) juce::jmax (0, w - 8), (float) juce::jmax (0, h - 4));
        g.setColour (findThemeColour (window, ThemeColourId::sidebarBackgroundActive));
        g.fillRoundedRectangle (body, 5.0f);
        g.setColour (findThemeColour (window, ThemeColourId::toolbarActiveText));
        g.drawRoundedRectangle (body, 5.0f, 2.0f);
    }

    g.setColour (outline.withAlpha (0.4f));
    g.drawLine (0.0f, 0.0f, (float) w, 0.0f, 1.0f);
    // Each row draws its upper line alone, so neighbours do not double it; the last row closes the
    // list from below.
    if (row == (int) rows.size() - 1)
        g.drawLine (0.0f, (float) h, (float) w, (float) h, 1.0f);

    const Columns col (w);
    g.setColour (findThemeColour (window, ThemeColourId::panelText));
    g.setFont (15.0f);
    const auto draw = [&g] (const juce::String& text, int x, int width, int height)
    {
        g.drawFittedText (text, x, 0, juce::jmax (0, width), height, juce::Justification::centred, 2, 0.0f);
    };
    // Each text keeps 2 pixels from its column's edges: for w = 592 the vendor spans 2 to 146, the
    // name 150 to 479 and the category 483 to 590.
    draw (preset->vendor, 2, col.c - 4, h);
    draw (preset->name, col.c + 2, w - col.c - col.c2 - 4, h);
    draw (preset->category, w - col.c2 + 2, col.c2 - 4, h);
}

//==============================================================================
PresetSearchWindow::PresetSearchWindow (kvb::PresetManager& manager)
    : presetManager (manager)
{
    /** The list with its column rules and a focus-coloured outline. */
    class ResultListBox : public juce::ListBox
    {
    public:
        void paintOverChildren (juce::Graphics& g) override
        {
            const auto w = getWidth(), h = getHeight();
            if (auto* listModel = getModel(); listModel != nullptr && listModel->getNumRows() > 0)
            {
                const Columns col (w);
                g.setColour (findThemeColour (*this, ThemeColourId::popupMenuOutline).withAlpha (0.4f));
                g.fillRect (col.c - 1, 0, 1, h);
                g.fillRect (w - col.c2, 0, 1, h);
            }

            // Only focus on the list itself counts, not on a child. Since the colour depends on
            // it, both focus callbacks must repaint.
            g.setColour (findThemeColour (*this, hasKeyboardFocus (false) ? ThemeColourId::toolbarActiveText : ThemeColourId::popupMenuOutline));
            g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2), 5.0f, 2.0f);
        }

        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }
    };

    setName ("Preset search");
    index.reset (100);

    // Components do not own their look, so the shared pointer in the member keeps it alive while
    // the window uses it.
    look = cmn::KvLook::getSharedInstance();
    setLookAndFeel (look.get());

    searchField.backgroundColourId = (int) ThemeColourId::sidebarBackgroundActive;
    searchField.setTextToShowWhenEmpty ("Type to search in presets",
                                        findColour ((int) ThemeColourId::sidebarText).withAlpha (0.5f));
    searchField.onTextChange = [this] { search (searchField.getText()); };
    // The listener overload returns false for every key, so Escape can still travel up to the
    // window's own keyPressed.
    searchField.addKeyListener (this);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setBorder ({ 1, 23, 5, 1 });
    addAndMakeVisible (searchField);

    resultsList = std::make_unique<ResultListBox>();
    resultsList->setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    resultsList->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    resultsList->setOutlineThickness (1);
    resultsList->setRowHeight (38);
    // The vertical step equals the row height, so one step scrolls by one row.
    resultsList->getViewport()->setSingleStepSizes (20, 38);
    addAndMakeVisible (*resultsList);

    statusLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    statusLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    statusLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (statusLabel);

    lookAndFeelChanged();
    // This calls resized(), which uses the list, so the list must exist by now.
    setSize (600, 400);

    // Registered last, so no list change meets a half-built window.
    presetManager.addListener (this);
}

PresetSearchWindow::~PresetSearchWindow()
{
    // Unregistering comes before cancelling: a list change in between could otherwise trigger a
    // new update.
    presetManager.removeListener (this);
    cancelPendingUpdate();
    searchField.removeKeyListener (this);
    resultsList->setModel (nullptr);
    setLookAndFeel (nullptr);
}

bool PresetSearchWindow::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;

    if (auto* frame = getParentComponent())
        frame->setVisible (false);
    return true;
}

void PresetSearchWindow::refresh()
{
    fillPresetSearchIndex (presetManager, index);
    filled = true;
    searchField.setText ({}, true);
    // Searching directly shows the empty result at once, whether or not the field reports a change
    // of its text.
    search ({});
}

void PresetSearchWindow::search (const juce::String& text)
{
    std::vector<Row> rows;
    // The hits are valid only until the next query, so they are copied into rows here, in the
    // index's order of best first.
    for (const auto& hit : index.query ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }))
        if (auto preset = presetManager.getPresetByKey (hit.key))
            rows.push_back ({ hit.key, preset->uid });

    // Taken now, because the rows are moved into the model on the next line.
    const auto count = rows.size();
    auto model = std::make_unique<ResultsListModel> (*this, std::move (rows));
    // The list borrows its model, so it gets the new one before the assignment below destroys the
    // old one.
    resultsList->setModel (model.get());
    resultsModel = std::move (model);
    resultsList->updateContent();
    resultsList->repaint();

    statusLabel.setText ("Found: " + juce::String ((int) count) + " preset(s)", juce::dontSendNotification);

    resultsModel->onPresetChosen = [this] (kvb::PresetManager::PresetPtr preset)
    {
        presetManager.loadPreset (std::move (preset), nullptr);
    };
}

void PresetSearchWindow::presetsListChanged()
{
    // A rescan can hand the same keys to other presets: the index is rebuilt and the rows
    // found again. Calls from other threads are handed to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        listChanged();
    else
        triggerAsyncUpdate();
}

void PresetSearchWindow::handleAsyncUpdate()
{
    // Several triggers before this runs are merged into one call, so a burst of changes costs one
    // rebuild.
    listChanged();
}

void PresetSearchWindow::listChanged()
{
    if (! filled)
        return;

    // The index must be rebuilt before searching, as its old keys may now stand for other presets.
    fillPresetSearchIndex (presetManager, index);
    search (searchField.getText());
}

void PresetSearchWindow::resized()
{
    // At 600 x 400 the status line gets y 381 and height 18, the field y 2 and height 26, the list
    // y 34 and height 346. When height runs short the status line is served first, then the field,
    // then the list: at a height of 40 the list gets 0.
    const auto w = getWidth(), h = getHeight();
    const auto bottom = juce::jmin (20, h);
    statusLabel.setBounds (4, h - bottom + 1, juce::jmax (0, w - 8), juce::jmax (0, bottom - 2));

    const auto rest = h - bottom;
    const auto top = juce::jmin (30, rest);
    searchField.setBounds (5, 2, juce::jmax (0, w - 10), juce::jmax (0, top - 4));

    const auto gap = juce::jmin (4, rest - top);
    resultsList->setBounds (4, top + gap, juce::jmax (0, w - 8), juce::jmax (0, rest - top - gap));
}

void PresetSearchWindow::paint (juce::Graphics& g)
{
    g.fillAll (findThemeColour (*this, ThemeColourId::sidebarBackground));

    const auto field = searchField.getBounds();
    g.setColour (findThemeColour (*this, ThemeColourId::sidebarBackgroundActive));
    g.fillRoundedRectangle ((float) field.getX() + 6.0f, (float) field.getY() + 4.0f, (float) juce::jmax (0, field.getWidth() - 12),
                            (float) juce::jmax (0, field.getHeight() - 8), 5.0f);
}

void PresetSearchWindow::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children because the field covers this corner; the field's left border of 23
    // keeps its text to the right.
    cmn::drawIconGlyph (g, cmn::IconGlyphs::search, { 2, 1, 32, 32 }, findThemeColour (*this, ThemeColourId::sidebarText), 12);
}

void PresetSearchWindow::lookAndFeelChanged()
{
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::textColourId, findThemeColour (*this, ThemeColourId::sidebarText));
    // A new text colour applies only to text added later, so the text already in the field is
    // recoloured too.
    searchField.applyColourToAllText (findThemeColour (*this, ThemeColourId::sidebarText), true);
    statusLabel.setColour (juce::Label::textColourId, findThemeColour (*this, ThemeColourId::panelText));
}
} // namespace zbd
