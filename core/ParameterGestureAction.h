#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** What one gesture of the user's did to a parameter (a knob turned, a fader moved, a switch
    clicked, a value typed), as an undo step: undo sets the value the parameter had when the
    gesture began, redo the value it had when the gesture ended, whatever the host set in
    between. Values are normalised; the parameter must outlive the action. Message thread. */
class ParameterGestureAction : public juce::UndoableAction
{
public:
    ParameterGestureAction (juce::AudioProcessorParameter& parameter, float valueBefore, float valueAfter);

    /** Sets the value after the gesture; nothing when the parameter has it already. */
    bool perform() override;
    /** Sets the value before the gesture. */
    bool undo() override;

private:
    bool setValue (float value);

    juce::AudioProcessorParameter& parameter;
    const float before, after;

    JUCE_DECLARE_NON_COPYABLE (ParameterGestureAction)
};
} // namespace cmn
