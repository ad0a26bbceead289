#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** For a control that takes no keys, on a mouse-down: the nearest showing ancestor that takes
    them (the editor, a dialog) gets them, so the click leaves none with another control and hands
    none to a sibling that takes them. Does nothing when no ancestor takes them. */
void giveKeysToHolderAbove (juce::Component& clicked);
} // namespace cmn
