#include "ui/controls/DryWetControl.h"
#include "core/FloatParameter.h"
#include "core/ParamIds.h"

namespace cmn
{
DryWetControl::ButtonPopup::ButtonPopup (juce::AudioProcessorEditor& e)
    : SelectorPopup (e, 212), dryWet (e, ParamIds::dryWet)
{
    addItem (dryWet);
    // The value bubble shows below the thumb (above it would hide the caption): inside the
    // panel, not over the box's arrow and the strip under it.
    addRoomBelow (juce::roundToInt (std::ceil (dryWet.getThumbBounds().getBottom())) + dryWet.getValueBubble().getReach()
                  - dryWet.getHeight());
    finishLayout();
}

//==============================================================================
DryWetControl::DryWetControl (juce::AudioProcessorEditor& e)
    : ParameterStatusButton (e, ParamIds::dryWet, dynamic_cast<kvb::FloatParameter*> (findMainParameter (e.processor, ParamIds::dryWet)),
                             "i", "Dry/Wet")
{
}

std::unique_ptr<juce::Component> DryWetControl::createPopupComponent()
{
    return repaintingWhenClosed (std::make_unique<ButtonPopup> (editor));
}
} // namespace cmn
