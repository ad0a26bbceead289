#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <cstdint>

/** Key of a themeable colour. The look also uses it as the colour id under which the
    current theme's colour is set, so drawing code asks for colours by these keys. */
enum class ThemeColourId : std::int32_t
{
    toolbarBackground         = 0,
    toolbarText               = 1,
    toolbarActiveText         = 2,
    toolbarAccentedText       = 3,
    toolbarHover              = 4,
    outline                   = 5,
    selectedTabBackground     = 6,
    canvasBackground          = 7,
    canvasText                = 8,
    popupMenuOutline          = 16,
    dialogBackground          = 23,
    sidebarBackground         = 24,
    sidebarText               = 25,
    sidebarBackgroundActive   = 26,
    levelMeterActive          = 27,
    levelMeterTrack           = 28,
    levelMeterThumb           = 29,
    panelBackground           = 30,
    panelForeground           = 31,
    panelText                 = 32,
    panelBackgroundActive     = 33,
    popupMenuBackground       = 36,
    popupMenuBackgroundActive = 37,
    popupMenuText             = 38,
    scrollbarThumb            = 39,
    textEditorCaret           = 42
};

/** One row of the colour table: the key, its colour in each built-in theme (ARGB as
    8 lower-case hex digits), and the names a settings page shows for it. The colour id
    ("cr" and two digits) is the property name of the colour in a theme tree. */
struct ThemeColourEntry
{
    ThemeColourId key;
    const char* light;
    const char* dark;
    const char* defaultColour;
    const char* group;
    const char* colourId;
    const char* description;
};

namespace cmn
{
/** The compiled-in table of themeable colours. Keys and colour ids are in different
    orders: code uses keys, theme trees use colour ids. */
class ThemeColourTable
{
public:
    static constexpr std::size_t numEntries = 26;

    /** Every row once, in the table's fixed order. */
    static const std::array<ThemeColourEntry, numEntries>& getEntries() noexcept;

    /** The row of a key, or nullptr for a key that is not in the table. */
    static const ThemeColourEntry* find (ThemeColourId key) noexcept;
};
} // namespace cmn
