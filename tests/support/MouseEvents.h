#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

namespace kztest
{
/** A mouse event at a position in the component's coordinates, as the framework would
    deliver it to that component (left button unless other modifiers are given). With a
    mouse-down position the event counts as part of a drag. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                        std::optional<juce::Point<float>> mouseDownPosition = {},
                                        int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             mouseDownPosition.value_or (position), now, numberOfClicks, mouseDownPosition.has_value());
}
} // namespace kztest
