#include "ui/controls/ParamSwitch.h"

#include "core/PluginProcessor.h"

namespace cmn
{
ParamSwitch::SwitchButton::SwitchButton (ParamSwitch& ownerToUse)
    : juce::Button (ownerToUse.getParameterId()),
      owner (ownerToUse)
{
    setClickingTogglesState (true);
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // It draws no focus, so it takes none: Return or space must never work the footswitch.
    setWantsKeyboardFocus (false);
}

void ParamSwitch::SwitchButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    if (! owner.hasStripImage())
        return;

    // The alpha acts as the image's opacity: a little see-through while the mouse is over it.
    g.setColour (juce::Colour (0xc0c0c0).withAlpha ((juce::uint8) (isHighlighted ? 230 : 255)));
    owner.getImageStrip()->drawFrame (g, getToggleState() ? 1 : 0, getLocalBounds());
}

//==============================================================================
ParamSwitch::ParamSwitch (PluginProcessor& processorToUse, juce::RangedAudioParameter& parameter,
                          std::unique_ptr<ControlImageStrip> strip)
    : ParamControlBase (processorToUse, std::move (strip))
{
    parameterId = parameter.paramID;
    button = std::make_unique<SwitchButton> (*this);
    attachment.reset (processor.createButtonAttachment (parameterId, *button));
    addAndMakeVisible (*button);
    button->toBack();
}

ParamSwitch::~ParamSwitch() = default;

void ParamSwitch::setTooltip (const juce::String& newTooltip)
{
    ParamControlBase::setTooltip (newTooltip);
    button->setTooltip (newTooltip);
}

void ParamSwitch::resized()
{
    button->setBounds (getLocalBounds());
}
} // namespace cmn
