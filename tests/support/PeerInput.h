#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kztest
{
/** A press and a release at a point of the component, sent through its window's peer as the
    window system sends them: the framework finds the component under the point and applies
    its modal rules. False when the component is in no window. */
inline bool clickThroughPeer (juce::Component& component, juce::Point<int> local)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;

    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 400; // never a double click
    const auto position = peer->getComponent().getLocalPoint (&component, local).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 20);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 40);
    return true;
}

/** A click in the middle of the component. */
inline bool clickThroughPeer (juce::Component& component)
{
    return clickThroughPeer (component, component.getLocalBounds().getCentre());
}

/** Types the text into the window of the component: each key goes where the window system
    sends it, to the focused component of that window. */
inline void typeThroughPeer (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        if (auto* peer = window.getPeer())
            peer->handleKeyPress (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

/** Presses one key (Return, Escape...) in the window of the component. */
inline void pressThroughPeer (juce::Component& window, int keyCode)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (juce::KeyPress (keyCode));
}
} // namespace kztest
