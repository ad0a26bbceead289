#include "ui/controls/DryWetControl.h"
#include "core/FloatParameter.h"
#include "core/ParamIds.h"

namespace cmn
{
DryWetControl::ButtonPopup::ButtonPopup (juce::AudioProcessorEditor& e)
    : SelectorPopup (e, 212), dryWet (e, ParamIds::dryWet)
{
    addItem (dryWet);
    finishLayout();
}

//==============================================================================
DryWetControl::DryWetControl (juce::AudioProcessorEditor& e) : StatusBarButton (e, {})
{
    setIconGlyph ("i");
    setTooltip ("Dry/Wet");

    parameter = dynamic_cast<kvb::FloatParameter*> (findMainParameter (editor.processor, ParamIds::dryWet));
    if (parameter != nullptr)
    {
        parameter->addListener (this);
        triggerUpdate();
    }
}

DryWetControl::~DryWetControl()
{
    if (auto* p = findMainParameter (editor.processor, ParamIds::dryWet))
        p->removeListener (this);
    cancelUpdate();
}

void DryWetControl::parameterValueChanged (int index, float)
{
    // Any thread: the text is made on the message thread.
    if (parameter != nullptr && index == parameter->getParameterIndex())
        triggerUpdate();
}

void DryWetControl::handleAsyncUpdate()
{
    if (parameter != nullptr)
        setText (parameter->getCurrentValueAsText());
}

std::unique_ptr<juce::Component> DryWetControl::createPopupComponent()
{
    auto panel = std::make_unique<ButtonPopup> (editor);
    panel->onClose = [safe = juce::Component::SafePointer<DryWetControl> (this)] {
        if (safe != nullptr)
            safe->repaint();
    };
    return panel;
}
} // namespace cmn
