/*
 * Searches the settings pages and shows the matching rows as working copies. Typing searches at
 * once, while a page that changes its sections asks for a search a little later. A search empties
 * the results, then goes through the pages in order and adds one section for each page section
 * with matches. The page callbacks hold a pointer to this panel, so the destructor takes them
 * away.
 */
#include "ui/controls/PropertiesSearchPanel.h"

#include "ui/look/ColourTable.h"

namespace cmn
{
namespace
{
constexpr int headerHeight = 40;
}

void paintSettingsCard (juce::Graphics& g, juce::Component& component)
{
    const auto w = component.getWidth(), h = component.getHeight();

    g.setColour (component.findColour ((int) ThemeColourId::panelBackground));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0), 12.0f);

    // Under 40 px of height the strip shrinks with the component, and the corner radii stay within
    // half its size: a strip 10 px high gets a vertical radius of 5.
    const auto header = juce::jmin (h, headerHeight);
    juce::Path strip;
    strip.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) header, (float) juce::jmin (12, w / 2),
                               (float) juce::jmin (12, header / 2), true, true, false, false);
    g.setColour (component.findColour ((int) ThemeColourId::toolbarBackground));
    g.fillPath (strip);

    if (w > 0)
    {
        g.setColour (component.findColour ((int) ThemeColourId::outline));
        g.fillRect (0, headerHeight, w, 1);
    }
}

PropertiesSearchPanel::PropertiesSearchPanel (juce::Array<PropertiesPanel*>& panelsToSearch)
{
    // Entries must not be null here. A page has a single callback slot, so this replaces whatever
    // was set before.
    for (auto* panel : panelsToSearch)
    {
        panels.add (panel);
        // A page that rebuilds deletes the rows the copies act through: search again.
        panel->onSectionsChanged = [this]
        {
            // A rebuild calls this for the clear and again for each added section; the async
            // update merges those calls into one search that runs after the rebuild.
            if (editor.getText().isNotEmpty())
                triggerAsyncUpdate();
        };
    }
    // Empties the caller's list; the pages themselves are not deleted.
    panelsToSearch.clearQuick();

    addAndMakeVisible (results);
    addAndMakeVisible (editor);

    const auto hint = editor.findColour (juce::TextEditor::textColourId).withAlpha ((juce::uint8) 128);
    editor.setTextToShowWhenEmpty ("Type to search for settings", hint);
    // Transparent colours let the header strip painted behind the editor show through.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setJustification (juce::Justification::centredLeft);
    editor.setBorder (juce::BorderSize<int> (0, 3, 5, 1));
    editor.onTextChange = [this] { updateResults(); };
}

PropertiesSearchPanel::~PropertiesSearchPanel()
{
    cancelPendingUpdate();

    for (auto& panel : panels)
        if (panel != nullptr)
            panel->onSectionsChanged = nullptr;
}

void PropertiesSearchPanel::handleAsyncUpdate()
{
    updateResults();
}

void PropertiesSearchPanel::updateResults()
{
    results.clear();

    const auto query = editor.getText().toLowerCase();
    // An empty results panel after a search says why.
    results.messageWhenEmpty = query.isEmpty() ? juce::String ("(nothing selected)") : juce::String ("No settings match");
    results.repaint();
    if (query.isEmpty())
        return;

    for (auto& panel : panels)
    {
        if (panel == nullptr)
            continue;

        for (int s = 0; s < panel->getNumSections(); ++s)
        {
            auto* section = panel->getSection (s);
            // A matching title brings in each row that can be cloned. In a section "Audio" with
            // the rows "Buffer" and "Latency", "aud" copies both and "lat" only the second.
            const auto titleMatches = section->getName().toLowerCase().contains (query);
            std::vector<std::unique_ptr<PropertiesPanelProperty>> copies;

            for (auto* row : section->getRows())
                if (row->getName().toLowerCase().contains (query) || titleMatches)
                    if (auto copy = row->clone())
                        copies.push_back (std::move (copy));

            if (! copies.empty())
                results.addSection (section->getName(), std::move (copies));
        }
    }
}

void PropertiesSearchPanel::paint (juce::Graphics& g)
{
    paintSettingsCard (g, *this);
}

void PropertiesSearchPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The field leaves 46 px free on the left and 50 on the right. Under 42 px of height it
    // follows h - 12, so 41 gives 29, and 12 or less gives 0.
    editor.setBounds (46, 5, juce::jmax (w - 96, 0), h < 42 ? juce::jmax (h - 12, 0) : 30);
    results.setBounds (0, headerHeight, w, juce::jmax (h - headerHeight, 0));
}
} // namespace cmn
