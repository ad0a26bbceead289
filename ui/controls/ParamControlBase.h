#pragma once

#include "ui/look/ControlImageStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{
class PluginProcessor;

/** Base of the controls that draw themselves from a film strip and are bound to a parameter
    through an attachment that the processor makes. Paints its current frame; a control without
    a usable strip or frame fills itself blue, so a missing image shows at once. */
class ParamControlBase : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    /** The strip may be null; the control owns it. */
    ParamControlBase (PluginProcessor& processor, std::unique_ptr<ControlImageStrip> strip);
    ~ParamControlBase() override;

    /** The processor that makes the control's attachment. */
    PluginProcessor& getProcessor() const noexcept { return processor; }

    /** The bound parameter's id; empty for a control without a parameter. */
    const juce::String& getParameterId() const noexcept { return parameterId; }

    /** The film strip, or nullptr. */
    ControlImageStrip* getImageStrip() const noexcept { return imageStrip.get(); }

    /** True when the strip has an image to draw from. */
    bool hasStripImage() const;

    /** The frame the base painting shows; -1 for none. Owners repaint after changing it. */
    int getCurrentFrame() const noexcept { return currentFrame; }
    void setCurrentFrame (int frame) noexcept { currentFrame = frame; }

    void paint (juce::Graphics&) override;
    void resized() override {}

protected:
    PluginProcessor& processor;
    juce::String parameterId;

private:
    std::unique_ptr<ControlImageStrip> imageStrip;
    int currentFrame = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamControlBase)
};
} // namespace cmn
