#pragma once

#include "ui/look/Fonts.h"

namespace cmn
{
/** The icon font of the live font set at a height; the framework's default font while no font
    set exists (no look alive). */
inline juce::Font getIconFont (float height)
{
    if (auto* fonts = Fonts::getInstance())
        if (auto typeface = fonts->getTypeface (Fonts::iconSlot))
            return juce::Font (typeface).withHeight (juce::jmax (0.1f, height));

    return juce::Font (juce::jmax (0.1f, height));
}
} // namespace cmn
