#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <array>

namespace cmn
{
/** The built-in colour themes and the format of a theme tree: a "Theme" tree holds
    "theme_name" and one ARGB hex text per colour id of the colour table; a "Colours"
    tree holds one "Theme" child per theme. */
class BuiltInThemes
{
public:
    static inline const juce::Identifier coloursType { "Colours" };
    static inline const juce::Identifier themeType { "Theme" };
    static inline const juce::Identifier themeName { "theme_name" };

    /** A per-theme flag that stored themes carry, with its value for a theme of the user's own. */
    struct ThemeFlag
    {
        const char* name;
        const char* defaultValue; // stored as text, booleans as "0" and "1"
    };

    /** The seven theme flags, in the order they are repaired. */
    static const std::array<ThemeFlag, 7>& getThemeFlags() noexcept;

    /** A new "Colours" tree with the themes "Default", "Dark" and "Light", in that order,
        each with every colour of the table and none of the theme flags. */
    static juce::ValueTree createDefaultThemes();
};

/** The two theme names offered for switching; the settings file overwrites them on load. */
inline juce::StringArray activeThemeNames { "Default", "Dark" };
} // namespace cmn
