/*
 * Collects picture tiles that register themselves as they are constructed and paints them onto one
 * image. Each constructor puts the tile's address in a shared list, which is read back grouped by
 * section. The sheet is then made in two passes: the first places headings and tiles, the second
 * draws them, because the image height is known only once the last row is placed.
 */
#include "tests/unit/look/ControlSheet.h"

namespace kztest
{
namespace
{
constexpr int sheetWidth = 1240;
constexpr int margin = 16;
constexpr int gap = 14;
constexpr int titleHeight = 16;
constexpr int sectionHeight = 28;

// A function-local static is created on first use, so tiles in other source files can register
// during static initialisation, whatever order those files are initialised in.
std::vector<const SheetTile*>& registry()
{
    static std::vector<const SheetTile*> tiles;
    return tiles;
}
} // namespace

SheetTile::SheetTile (juce::String sectionName, juce::String tileTitle, juce::Point<int> tileSize, Painter painter)
    : section (std::move (sectionName)), title (std::move (tileTitle)), size (tileSize), paint (std::move (painter))
{
    // The list holds the bare address and no destructor takes it out again, so a tile has to
    // outlive the last painting of the sheet.
    registry().push_back (this);
}

std::vector<const SheetTile*> getSheetTiles()
{
    juce::StringArray sections;
    for (auto* tile : registry())
        sections.addIfNotAlreadyThere (tile->section);

    std::vector<const SheetTile*> ordered;
    for (auto& section : sections)
        for (auto* tile : registry())
            if (tile->section == section)
                ordered.push_back (tile);
    return ordered;
}

juce::Image paintControlSheet (cmn::KvLook& look, const juce::String& title)
{
    struct Placed { const SheetTile* tile; juce::Rectangle<int> area; };
    std::vector<Placed> placed;
    std::vector<std::pair<juce::String, int>> headings;

    int x = margin, y = margin + 30, rowHeight = 0;
    juce::String section;

    for (auto* tile : getSheetTiles())
    {
        if (tile->section != section)
        {
            y += rowHeight + (section.isEmpty() ? 0 : gap);
            headings.push_back ({ tile->section, y });
            y += sectionHeight;
            x = margin;
            rowHeight = 0;
            section = tile->section;
        }

        // Tiles 80 wide start at 16, 110 and so on; the thirteenth, at 1144, ends exactly at the
        // limit of 1224 and the next one wraps. Without the second condition a tile wider than the
        // sheet would leave an empty row above it.
        if (x + tile->size.x > sheetWidth - margin && x > margin)
        {
            x = margin;
            y += rowHeight + gap;
            rowHeight = 0;
        }

        placed.push_back ({ tile, { x, y + titleHeight, tile->size.x, tile->size.y } });
        x += tile->size.x + gap;
        rowHeight = juce::jmax (rowHeight, tile->size.y + titleHeight);
    }

    const auto height = y + rowHeight + margin;
    juce::Image sheet (juce::Image::ARGB, sheetWidth, height, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (look.getThemeColour (ThemeColourId::canvasBackground));

    const auto text = look.getThemeColour (ThemeColourId::canvasText);
    cmn::drawStyledText (g, title, margin, margin, sheetWidth - 2 * margin, 24, text, 1, 20, juce::Justification::centredLeft);

    for (auto& [name, top] : headings)
    {
        cmn::drawStyledText (g, name, margin, top + 4, sheetWidth - 2 * margin, 20, text, 2, 15, juce::Justification::centredLeft);
        g.setColour (look.getThemeColour (ThemeColourId::outline));
        g.fillRect (margin, top + sectionHeight - 3, sheetWidth - 2 * margin, 1);
    }

    for (auto& [tile, area] : placed)
    {
        cmn::drawStyledText (g, tile->title, area.getX(), area.getY() - titleHeight, area.getWidth() + gap, titleHeight - 2,
                             text.withAlpha (0.7f), 0, 12, juce::Justification::bottomLeft);

        const juce::Graphics::ScopedSaveState state (g);
        // The area is in sheet coordinates, so the clip has to be set before the origin moves.
        g.reduceClipRegion (area);
        g.setOrigin (area.getPosition());
        tile->paint (g, look, { 0, 0, area.getWidth(), area.getHeight() });
    }

    return sheet;
}

void paintComponent (juce::Graphics& g, cmn::KvLook& look, juce::Component& component)
{
    component.setLookAndFeel (&look);
    component.paintEntireComponent (g, true);
    // Detached so that the component does not keep a pointer to a look that may be destroyed
    // before it.
    component.setLookAndFeel (nullptr);
}
} // namespace kztest
