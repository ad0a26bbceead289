/*
 * Checks the colour table and the default themes built from it. The first test makes sure that
 * keys and colour ids are unique and that colour strings have one fixed form; the second relies on
 * those ids as property names and expects each theme to carry all of them.
 */
#include <gtest/gtest.h>

#include "ui/look/BuiltInThemes.h"
#include "ui/look/ColourTable.h"

#include <set>

TEST (ColourTable, KeysAndColourIdsAreUniqueAndWellFormed)
{
    // Sets drop duplicates, so their sizes match numEntries at the end only if no key and no id
    // occurs twice.
    std::set<int> keys;
    std::set<juce::String> ids;
    for (auto& e : cmn::ThemeColourTable::getEntries())
    {
        keys.insert ((int) e.key);
        const juce::String id (e.colourId);
        ids.insert (id);
        EXPECT_TRUE (id.length() == 4 && id.startsWith ("cr") && id.substring (2).containsOnly ("0123456789")) << id;
        // Colours are eight lower-case hex digits with alpha first, so the leading ff means fully
        // opaque.
        for (auto* colour : { e.light, e.dark, e.defaultColour })
            EXPECT_TRUE (juce::String (colour).length() == 8 && juce::String (colour).startsWith ("ff")
                         && juce::String (colour).containsOnly ("0123456789abcdef")) << id << " " << colour;
    }
    EXPECT_EQ (keys.size(), cmn::ThemeColourTable::numEntries);
    EXPECT_EQ (ids.size(), cmn::ThemeColourTable::numEntries);

    // Keys and colour ids run in different orders.
    EXPECT_STREQ (cmn::ThemeColourTable::find (ThemeColourId::popupMenuBackground)->colourId, "cr08");
    EXPECT_STREQ (cmn::ThemeColourTable::find (ThemeColourId::popupMenuOutline)->colourId, "cr11");
    // No entry has key 9, and find answers an unknown key with null.
    EXPECT_EQ (cmn::ThemeColourTable::find ((ThemeColourId) 9), nullptr);
}

TEST (BuiltInThemes, ThreeThemesCarryEveryColourOfTheTable)
{
    const auto colours = cmn::BuiltInThemes::createDefaultThemes();
    EXPECT_EQ (colours.getType().toString(), "Colours");
    ASSERT_EQ (colours.getNumChildren(), 3);

    const char* names[] = { "Default", "Dark", "Light" };
    for (int i = 0; i < 3; ++i)
    {
        const auto theme = colours.getChild (i);
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (theme.getType().toString(), "Theme");
        EXPECT_EQ (theme["theme_name"].toString(), names[i]);
        // One property per table entry plus theme_name; an extra or misspelt property changes the
        // count.
        EXPECT_EQ (theme.getNumProperties(), (int) cmn::ThemeColourTable::numEntries + 1);
        for (auto& e : cmn::ThemeColourTable::getEntries())
            EXPECT_TRUE (theme.hasProperty (e.colourId)) << e.colourId;
        // The default themes leave every flag unset.
        for (auto& flag : cmn::BuiltInThemes::getThemeFlags())
            EXPECT_FALSE (theme.hasProperty (flag.name)) << flag.name;
        EXPECT_EQ (theme["cr06"].toString(), "ffff0000");
    }

    // Samples that differ by theme show that each name sits on its own set of colours.
    EXPECT_EQ (colours.getChild (0)["cr08"].toString(), "ff333333");
    EXPECT_EQ (colours.getChild (0)["cr09"].toString(), "ff72aedf");
    EXPECT_EQ (colours.getChild (1)["cr14"].toString(), "ff7f7f7f");
    EXPECT_EQ (colours.getChild (2)["cr01"].toString(), "ffebebeb");
}
