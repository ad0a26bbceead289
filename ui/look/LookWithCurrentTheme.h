#pragma once

#include "ui/look/BuiltInThemes.h"
#include "ui/look/KvLook.h"

#include <unordered_map>

namespace cmn
{
/** A theme's colours by key (ARGB, alpha in the top byte). */
using ThemeColourMap = std::unordered_map<ThemeColourId, juce::uint32>;

/** A KvLook that takes the current theme and default font the moment it is constructed;
    controls that need a look of their own derive from it. Also holds the theme operations,
    which apply to any KvLook. Message thread only. */
class LookWithCurrentTheme : public KvLook
{
public:
    /** Applies the theme last applied in this process (from the settings file) and the
        settings' default font. */
    LookWithCurrentTheme();

    /** Sets the theme's colours on the look and remembers its name as currentThemeName.
        A tree without "theme_name" changes nothing; a colour the theme lacks becomes
        transparent black. */
    static void applyTheme (KvLook& look, const juce::ValueTree& theme);

    /** Sets every key of the map as a colour id of the look, then the framework colour ids
        that follow from the keys. The map must hold every key of the colour table
        (std::out_of_range otherwise). */
    static void applyColourMap (KvLook& look, const ThemeColourMap& colours);

    /** Makes the named font (the embedded Inter when empty or "Inter") the default sans-serif
        typeface of the framework's default look and slot 0 of the font set. */
    static void setDefaultFont (const juce::String& fontName);

    /** A new "Colours" tree with the built-in themes "Default", "Dark" and "Light". */
    static juce::ValueTree createDefaultThemes() { return BuiltInThemes::createDefaultThemes(); }

    /** The name of the theme last applied in this process. */
    static inline juce::String currentThemeName { "Default" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookWithCurrentTheme)
};
} // namespace cmn
