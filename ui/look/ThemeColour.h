#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/look/ColourTable.h"

/** The current theme's colour of a key, as the component finds it (its own, a parent's or the look's). */
inline juce::Colour findThemeColour (const juce::Component& c, ThemeColourId id)
{
    return c.findColour ((int) id);
}
