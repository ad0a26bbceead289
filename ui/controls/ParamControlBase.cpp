/*
 * Paints a control from the current frame of the film strip it owns, with a solid fill as the
 * fallback.
 */
#include "ui/controls/ParamControlBase.h"

namespace cmn
{
ParamControlBase::ParamControlBase (PluginProcessor& processorToUse, std::unique_ptr<ControlImageStrip> strip)
    : processor (processorToUse),
      imageStrip (std::move (strip))
{
    // The fallback fill covers the whole area, whereas a frame may let the parent show through.
    setOpaque (imageStrip == nullptr);
}

ParamControlBase::~ParamControlBase() = default;

bool ParamControlBase::hasStripImage() const
{
    const auto* strip = imageStrip != nullptr ? imageStrip->getCurrentStrip() : nullptr;
    return strip != nullptr && strip->getImage().isValid();
}

void ParamControlBase::paint (juce::Graphics& g)
{
    if (hasStripImage() && currentFrame >= 0)
    {
        imageStrip->drawFrame (g, currentFrame, getLocalBounds());
        return;
    }

    g.fillAll (juce::Colour (0xff0000ff));
}
} // namespace cmn
