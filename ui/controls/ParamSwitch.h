#pragma once

#include "ui/controls/ParamControlBase.h"

#include "core/FlaggedParameterAttachment.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** An on/off switch drawn from a two-frame strip (the pedal's footswitch), bound to its
    parameter through the processor's button attachment; a click toggles the parameter. */
class ParamSwitch : public ParamControlBase
{
public:
    /** The switch's inner button: toggles on each click and draws frame 1 when on, frame 0 when off. */
    class SwitchButton : public juce::Button
    {
    public:
        explicit SwitchButton (ParamSwitch& owner);

        void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    private:
        ParamSwitch& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
    };

    ParamSwitch (PluginProcessor& processor, juce::RangedAudioParameter& parameter, std::unique_ptr<ControlImageStrip> strip);
    ~ParamSwitch() override;

    /** The inner button. */
    SwitchButton& getButton() const noexcept { return *button; }

    /** True when the processor knew the parameter and the switch is bound to it. */
    bool isAttached() const noexcept { return attachment != nullptr; }

    /** Gives the inner button the same tooltip, since it covers the switch. */
    void setTooltip (const juce::String& newTooltip) override;

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    std::unique_ptr<SwitchButton> button;
    // Declared after the button it refers to, so it goes first.
    std::unique_ptr<FlaggedParameterAttachment::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSwitch)
};
} // namespace cmn
