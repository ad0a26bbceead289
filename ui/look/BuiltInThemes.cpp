/*
 * Turns the compiled-in colour table into theme trees, one per built-in theme, with each colour
 * kept as text under its colour id. The table holds the themes as columns, so a pointer to member
 * picks the column and one loop serves all three.
 */
#include "ui/look/BuiltInThemes.h"
#include "ui/look/ColourTable.h"

namespace cmn
{
const std::array<BuiltInThemes::ThemeFlag, 7>& BuiltInThemes::getThemeFlags() noexcept
{
    static const std::array<ThemeFlag, 7> flags {{
        { "straight_connections", "0" },
        { "connection_style", "1" },
        { "square_iolets", "0" },
        { "square_object_corners", "0" },
        { "object_flag_outlined", "0" },
        { "iolet_spacing_edge", "0" },
        { "highlight_syntax", "1" },
    }};
    return flags;
}

juce::ValueTree BuiltInThemes::createDefaultThemes()
{
    juce::ValueTree colours (coloursType);

    struct Column
    {
        const char* name;
        const char* ThemeColourEntry::*colour;
    };
    static constexpr Column columns[] = { { "Default", &ThemeColourEntry::defaultColour },
                                          { "Dark", &ThemeColourEntry::dark },
                                          { "Light", &ThemeColourEntry::light } };

    for (auto& column : columns)
    {
        juce::ValueTree theme (themeType);
        theme.setProperty (themeName, column.name, nullptr);

        // In the "Dark" pass the first row sets "cr01" to "ff191919". The null undo manager keeps
        // these writes out of any undo history.
        for (auto& entry : ThemeColourTable::getEntries())
            theme.setProperty (entry.colourId, juce::String (entry.*column.colour), nullptr);

        colours.appendChild (theme, nullptr);
    }

    return colours;
}
} // namespace cmn
