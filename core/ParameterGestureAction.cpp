#include "core/ParameterGestureAction.h"

namespace cmn
{
ParameterGestureAction::ParameterGestureAction (juce::AudioProcessorParameter& p, float valueBefore, float valueAfter)
    : parameter (p), before (valueBefore), after (valueAfter)
{
}

bool ParameterGestureAction::perform() { return setValue (after); }
bool ParameterGestureAction::undo() { return setValue (before); }

bool ParameterGestureAction::setValue (float value)
{
    // The host, the editor and the processor's listeners hear it as any change from the plug-in.
    if (parameter.getValue() != value)
        parameter.setValueNotifyingHost (value);
    return true;
}
} // namespace cmn
