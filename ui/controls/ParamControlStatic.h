#pragma once

#include "ui/controls/ParamControlBase.h"

namespace cmn
{
/** A control that only shows the strip frame its owner chooses (the pedal's lamp); it has no
    parameter and ignores the mouse. */
class ParamControlStatic : public ParamControlBase
{
public:
    ParamControlStatic (PluginProcessor& processor, std::unique_ptr<ControlImageStrip> strip);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamControlStatic)
};
} // namespace cmn
