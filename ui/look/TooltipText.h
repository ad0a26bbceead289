#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Replaces every space-separated token of "#" and hex digits with the character of that code
    (modulo 65536): "#41" becomes "A". Other tokens, and codes that are no character (0 and
    surrogate halves), stay as they are; trailing white space is removed. */
juce::String expandCharacterCodes (const juce::String& text);

/** The tooltip's runs: a line "(Name) description" becomes "Name:" in Inter SemiBold and the
    description in the default font, each line on its own line; all in the given colour at
    height 14. */
juce::AttributedString createTooltipText (const juce::String& text, juce::Colour colour);

/** The tooltip's runs laid out at the tooltip's maximum width (1000). */
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);
} // namespace cmn
