/*
 * Drags a native window by keeping the point that was pressed under the pointer.
 * startDraggingWindow must run first to store that point; each dragWindow call then computes a
 * fresh position from the current pointer, so rounding errors don't build up over a drag.
 */
#include "ui/editor/WindowDragger.h"

namespace cmn
{
void WindowDragger::startDraggingWindow (WindowDragger& state, juce::Component* topLevel, const juce::MouseEvent& e)
{
    if (topLevel != nullptr)
        state.grabPoint = e.getEventRelativeTo (topLevel).position.roundToInt();

    state.dragging = true;
}

juce::Point<int> WindowDragger::computeNativePosition (juce::Point<float> rawScreenPosition, float globalScale,
                                                       juce::Point<int> componentPosition, juce::Point<int> grabPoint)
{
    // A top-level component's own coordinates are the logical screen ones less its position.
    const auto logical = rawScreenPosition / globalScale;
    const auto local = (logical - componentPosition.toFloat()).roundToInt();
    const auto newPosition = componentPosition + (local - grabPoint);
    // At scale 2, a raw pointer at (400, 300) is logical (200, 150). With the component at (100,
    // 100) and the grab point (30, 20), the new position is (170, 130), or (340, 260) native.
    return (newPosition.toFloat() * globalScale).roundToInt();
}

void WindowDragger::dragWindow (WindowDragger& state, juce::Component* topLevel, const juce::MouseEvent& e)
{
    if (topLevel == nullptr)
        return;

    auto* peer = topLevel->getPeer();
    if (peer == nullptr)
        return;

    // The framework's event positions are logical already: scale back to the raw pointer.
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto raw = topLevel->localPointToGlobal (e.getEventRelativeTo (topLevel).position) * scale;
    const auto position = computeNativePosition (raw, scale,
                                                 topLevel->getScreenPosition(), state.grabPoint);
    // Only the position is replaced, so the native size stays as it is.
    peer->setBounds (peer->getBounds().withPosition (position), false);
}
} // namespace cmn
