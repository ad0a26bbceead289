#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Moves a native top-level window while the user drags a component inside it: the grab
    point follows the pointer. Used where the window has no title bar of its own to drag. */
struct WindowDragger
{
    /** The press point, in the coordinates of the dragged top-level component. */
    juce::Point<int> grabPoint;
    bool dragging = false;

    /** Remembers where the top-level component was grabbed (when one is given) and sets the
        dragging flag. */
    static void startDraggingWindow (WindowDragger& state, juce::Component* topLevel, const juce::MouseEvent& e);

    /** Moves the top-level component's native window so that the grab point sits under the
        pointer; nothing without a component or a native window. */
    static void dragWindow (WindowDragger& state, juce::Component* topLevel, const juce::MouseEvent& e);

    /** Where the native window goes, in the window system's (unscaled) coordinates: the raw
        pointer position is brought into logical coordinates with the global scale, the
        component moves by the pointer's offset from the grab point, and the result is scaled
        back. */
    static juce::Point<int> computeNativePosition (juce::Point<float> rawScreenPosition, float globalScale,
                                                   juce::Point<int> componentPosition, juce::Point<int> grabPoint);
};
} // namespace cmn
