/*
 * Stacks titled cards of rows in a scrolling viewport. Adding or clearing sections changes the
 * holder's array, runs the layout and then calls onSectionsChanged, so a listener sees the
 * finished state. The layout goes from the viewport's width through the holder to each section,
 * which places its rows in resized. Sections read the column width, colours and header height from
 * the panel by reference. A section paints its card under the rows and the separators over them.
 */
#include "ui/controls/PropertiesPanel.h"

#include "ui/look/Fonts.h"
#include "ui/look/PathShadow.h"
#include "ui/look/ThemeColour.h"

namespace cmn
{
namespace
{
constexpr float cardCorner = 8.0f;
} // namespace

//==============================================================================
PropertiesPanel::PropertiesPanel()
    : holder (std::make_unique<PropertyHolderComponent>())
{
    setInterceptsMouseClicks (false, true);

    viewport.setInterceptsMouseClicks (false, true);
    viewport.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    // Any pointer can drag the content to scroll it, not touch alone, so a control that needs the
    // drag must opt out, as the number in EditableComponent does.
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setScrollBarsShown (true, false);
    viewport.setViewedComponent (holder.get(), false);
    addAndMakeVisible (viewport);
}

PropertiesPanel::~PropertiesPanel()
{
    // The panel owns the holder, which is declared after the viewport and so destroyed before it;
    // the viewport lets go of it first.
    viewport.setViewedComponent (nullptr, false);
}

void PropertiesPanel::addSection (const juce::String& title, std::vector<std::unique_ptr<PropertiesPanelProperty>> rows)
{
    // The first section takes the place of the empty message, which this repaint wipes.
    if (holder->sections.isEmpty())
        repaint();

    auto* section = holder->sections.add (new SectionComponent (*this, title, std::move (rows)));
    // Index 0 puts the section at the back of the z-order; its place in the column comes from the
    // array order alone.
    holder->addAndMakeVisible (section, 0);
    updatePropHolderLayout();

    if (onSectionsChanged)
        onSectionsChanged();
}

void PropertiesPanel::clear()
{
    if (holder->sections.isEmpty())
        return;

    // Deleting a section also takes it out of the holder, as a JUCE component leaves its parent
    // when destroyed.
    holder->sections.clear();
    updatePropHolderLayout();
    repaint();

    if (onSectionsChanged)
        onSectionsChanged();
}

PropertiesPanel::SectionComponent* PropertiesPanel::getSectionByName (const juce::String& title) const
{
    for (auto* section : holder->sections)
        if (section->getName() == title)
            return section;
    return nullptr;
}

int PropertiesPanel::getNumSections() const
{
    return holder->sections.size();
}

PropertiesPanel::SectionComponent* PropertiesPanel::getSection (int index) const
{
    // OwnedArray checks the index, so one out of range gives nullptr.
    return holder->sections[index];
}

void PropertiesPanel::updatePropHolderLayout()
{
    const auto width = viewport.getMaximumVisibleWidth();
    // Sizing the holder makes the viewport show or hide its bar at once. With a 10 px bar, a 700
    // px wide layout that turns out too tall is done again at 690.
    holder->updateLayout (width, viewport.getMaximumVisibleHeight());

    // A scroll bar that came or went changes the width available.
    const auto newWidth = viewport.getMaximumVisibleWidth();
    if (newWidth != width)
        holder->updateLayout (newWidth, viewport.getMaximumVisibleHeight());
}

void PropertiesPanel::paint (juce::Graphics& g)
{
    if (! holder->sections.isEmpty())
        return;

    // The panel's text colour: it is made to read on the panel's background in every theme,
    // where a dimmed black vanished on the dark ones.
    g.setColour (findThemeColour (*this, ThemeColourId::panelText));
    g.setFont (14.0f);
    g.drawText (messageWhenEmpty, 0, 0, getWidth(), 30, juce::Justification::centred, true);
}

void PropertiesPanel::resized()
{
    // The top pixel stays free of rows, so a line painted behind the panel's top edge remains
    // visible, such as the one paintSettingsCard draws under the header.
    viewport.setBounds (0, 1, getWidth(), juce::jmax (getHeight() - 1, 0));
    updatePropHolderLayout();
}

//==============================================================================
PropertiesPanel::PropertyHolderComponent::PropertyHolderComponent() = default;
PropertiesPanel::PropertyHolderComponent::~PropertyHolderComponent() = default;

void PropertiesPanel::PropertyHolderComponent::updateLayout (int width, int height)
{
    auto y = 4;

    for (auto* section : sections)
    {
        section->setBounds (0, y, width, section->getPreferredHeight());
        y = section->getBottom();
    }

    // Sections 100 and 80 px high sit at 4 and 104 and end at 184; in a 300 px high view the
    // holder is still 300 high.
    setSize (width, juce::jmax (height, y));
    repaint();
}

//==============================================================================
PropertiesPanel::SectionComponent::SectionComponent (PropertiesPanel& ownerPanel, const juce::String& title,
                                                     std::vector<std::unique_ptr<PropertiesPanelProperty>> newRows)
    : juce::Component (title),
      owner (ownerPanel)
{
    // The shadow is decided once, here, so the flag must be set before sections are added; the
    // outline checks it at each paint.
    if (owner.decorated)
    {
        shadow = std::make_unique<PathShadow>();
        shadow->setColour (juce::Colour (0x66000000));
        shadow->setRadius (7);
        shadow->setSpread (0);
    }

    for (auto& row : newRows)
    {
        // Null rows are dropped, so the loops over rows need no check.
        if (row == nullptr)
            continue;

        auto* added = rows.add (row.release());
        addAndMakeVisible (added);
        added->refresh();
    }

    if (rows.size() == 1)
    {
        rows.getFirst()->setRoundedCorners (true, true);
    }
    else if (rows.size() > 1)
    {
        // Rows in between keep the flags they came with.
        rows.getFirst()->setRoundedCorners (true, false);
        rows.getLast()->setRoundedCorners (false, true);
    }
}

PropertiesPanel::SectionComponent::~SectionComponent() = default;

int PropertiesPanel::SectionComponent::getPreferredHeight() const
{
    auto height = 0;

    for (int i = 0; i < rows.size(); ++i)
        height += rows[i]->getPreferredHeight() + (i > 0 ? rowGap : 0);

    // A title adds 8 px above the rows and 8 px below them: three 32 px rows under a 26 px header
    // give 96 + 26 + 16 = 138.
    if (getName().isNotEmpty())
        height += owner.headerHeight + 16;

    return height;
}

int PropertiesPanel::SectionComponent::getContentX() const
{
    // A 700 px section with a 600 px column starts its rows at 50; a section narrower than the
    // column gives a negative start, and both sides are cut.
    return (getWidth() - owner.contentWidth) / 2;
}

int PropertiesPanel::SectionComponent::getRowsTop() const
{
    return getName().isNotEmpty() ? owner.headerHeight + 8 : 0;
}

void PropertiesPanel::SectionComponent::resized()
{
    auto y = getRowsTop();

    for (auto* row : rows)
    {
        row->setBounds (getContentX(), y, owner.contentWidth, row->getPreferredHeight());
        y = row->getBottom() + rowGap;
    }
}

void PropertiesPanel::SectionComponent::paint (juce::Graphics& g)
{
    const auto x0 = getContentX();
    const auto w = owner.contentWidth;

    if (getName().isNotEmpty() && owner.headerHeight > 0)
    {
        setFontAndColour (g, findThemeColour (*this, ThemeColourId::panelText), 2, 15.0f);
        g.drawText (getName(), x0, 0, w - 4, owner.headerHeight, juce::Justification::centredLeft, true);
    }

    if (rows.isEmpty())
        return;

    // The card spans the rows: below the title strip, 8 px above the section's bottom.
    const auto top = getRowsTop();
    const auto bottom = rows.getLast()->getBottom();
    const juce::Rectangle<float> card ((float) x0, (float) top, (float) w, (float) (bottom - top));

    if (shadow != nullptr)
    {
        juce::Path outline;
        // The shadow's shape is 3 px smaller than the card on each side and is drawn first, so the
        // card covers its middle.
        outline.addRoundedRectangle (card.reduced (3.0f), cardCorner);
        shadow->draw (g, outline);
    }

    g.setColour (findColour (owner.sectionColourId));
    g.fillRoundedRectangle (card, cardCorner);

    if (owner.decorated)
    {
        g.setColour (findColour (owner.outlineColourId));
        g.drawRoundedRectangle (card, cardCorner, 1.0f);
    }
}

void PropertiesPanel::SectionComponent::paintOverChildren (juce::Graphics& g)
{
    const auto x0 = getContentX();
    g.setColour (findThemeColour (*this, ThemeColourId::outline));

    // Each line lies on the top pixel of the next row, which is why it is drawn after the
    // children. With no rows the bound is -1 and the loop does not run.
    for (int i = 0; i < rows.size() - 1; ++i)
        g.fillRect (x0, rows[i]->getBottom() + rowGap, owner.contentWidth, 1);
}

void PropertiesPanel::SectionComponent::lookAndFeelChanged()
{
    resized();
    repaint();
}
} // namespace cmn
