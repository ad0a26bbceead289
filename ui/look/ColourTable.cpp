/*
 * Holds the colour table as constant data and searches it by key. The rows follow the colour ids,
 * not the key numbers, and both sequences have gaps, so a row's position says nothing reliable
 * about its key. Callers get references or pointers into this one table, which stay valid for the
 * whole run.
 */
#include "ui/look/ColourTable.h"

namespace cmn
{
using K = ThemeColourId;

// Fields are filled by position, so the columns must keep the order of ThemeColourEntry: light,
// dark, default. All three are plain text, and swapped columns would still compile but exchange
// the themes. The row count must match numEntries: a surplus row does not compile, but a lacking
// one leaves a row of null texts with key 0 at the end. The ids skip cr19, cr20 and cr26, and rows
// of the same group stand together.
static const std::array<ThemeColourEntry, ThemeColourTable::numEntries> entries {{
    //  key                           Light        Dark         Default      group               id      description
    { K::toolbarBackground,         "ffebebeb", "ff191919", "ff333333", "Toolbar",          "cr01", "Toolbar background" },
    { K::outline,                   "ffdfdfdf", "ff2f2f2f", "ff393939", "Toolbar",          "cr02", "Outline" },
    { K::toolbarText,               "ff373737", "ffe1e1e1", "ffe4e4e4", "Toolbar",          "cr03", "Toolbar text" },
    { K::toolbarHover,              "ffe0e0e0", "ff282828", "ff424242", "Toolbar",          "cr04", "Toolbar hover" },
    { K::toolbarActiveText,         "ff007aff", "ff42a2c8", "ff72aedf", "Toolbar",          "cr05", "Toolbar active text" },
    { K::toolbarAccentedText,       "ffff0000", "ffff0000", "ffff0000", "Toolbar",          "cr06", "Toolbar accented text" },
    { K::selectedTabBackground,     "ffe0e0e0", "ff2e2e2e", "ff494949", "Toolbar",          "cr07", "Selected tab background" },
    { K::popupMenuBackground,       "ffe8e8e8", "ff191919", "ff333333", "Popup Menu",       "cr08", "Popup menu background" },
    { K::popupMenuBackgroundActive, "ffdcdcdc", "ff282828", "ff72aedf", "Popup Menu",       "cr09", "Popup menu background active" },
    { K::popupMenuText,             "ff373737", "ffe1e1e1", "ffe4e4e4", "Popup Menu",       "cr10", "Popup menu text" },
    { K::popupMenuOutline,          "ffd0d0d0", "ff393939", "ff393939", "Popup Menu",       "cr11", "Popup menu outline" },
    { K::dialogBackground,          "ffebebeb", "ff191919", "ff3b3b3b", "Other",            "cr12", "Dialog background" },
    { K::textEditorCaret,           "ff007aff", "ff42a2c8", "ff72aedf", "Other",            "cr13", "Text editor caret" },
    { K::scrollbarThumb,            "ffa9a9a9", "ff7f7f7f", "ffa9a9a9", "Other",            "cr14", "Scrollbar thumb" },
    { K::panelBackground,           "fff7f7f7", "ff2c2c2c", "ff4f4f4f", "Properties Panel", "cr15", "Panel background" },
    { K::panelForeground,           "fffdfdfd", "ff1f1f1f", "ff3f3f3f", "Properties Panel", "cr16", "Panel foreground" },
    { K::panelText,                 "ff373737", "ffe1e1e1", "ffe4e4e4", "Properties Panel", "cr17", "Panel text" },
    { K::panelBackgroundActive,     "ffececec", "ff373737", "ff525252", "Properties Panel", "cr18", "Panel background active" },
    { K::levelMeterActive,          "ff007aff", "ff42a2c8", "ff72aedf", "Level Meter",      "cr21", "Level meter active" },
    { K::levelMeterTrack,           "ffe1e1e1", "ff2e2e2e", "ff494949", "Level Meter",      "cr22", "Level meter track" },
    { K::levelMeterThumb,           "ff9a9a9a", "ffe3e3e3", "ffe4e4e4", "Level Meter",      "cr23", "Level meter thumb" },
    { K::canvasBackground,          "fffafafa", "ff232323", "ff4d4d4d", "Canvas",           "cr24", "Canvas background" },
    { K::canvasText,                "ff4d4d4d", "ffe1e1e1", "ffe5e5e5", "Canvas",           "cr25", "Canvas text" },
    { K::sidebarBackground,         "ffefefef", "ff191919", "ff3e3e3e", "Sidebar",          "cr27", "Sidebar background" },
    { K::sidebarText,               "ff373737", "ffe1e1e1", "ffe4e4e4", "Sidebar",          "cr28", "Sidebar text" },
    { K::sidebarBackgroundActive,   "ffe4e4e4", "ff282828", "ff4f4f4f", "Sidebar",          "cr29", "Sidebar background active" },
}};

const std::array<ThemeColourEntry, ThemeColourTable::numEntries>& ThemeColourTable::getEntries() noexcept
{
    return entries;
}

// Compares keys row by row, because a key cannot serve as an index: canvasText has the value 8 but
// stands at index 22, while index 8 holds popupMenuBackgroundActive. A number cast to the enum
// without a row, such as 9, gives nullptr.
const ThemeColourEntry* ThemeColourTable::find (ThemeColourId key) noexcept
{
    // Bound by reference, so the address returned is that of the table's row and not of a loop
    // copy.
    for (auto& e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}
} // namespace cmn
