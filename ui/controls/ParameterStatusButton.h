#pragma once

#include "ui/controls/SelectorPopup.h"

namespace cmn
{
/** A status-bar button whose text follows one parameter of the processor's main tree. Listener
    calls may come from any thread and only raise a flag; the text is made on the message thread. */
class ParameterStatusButton : public StatusBarButton,
                              private juce::AudioProcessorParameter::Listener,
                              private FlaggedAsyncUpdater
{
public:
    /** Listens to the parameter (none when the subclass found no usable one). */
    ParameterStatusButton (juce::AudioProcessorEditor& editor, const juce::String& parameterId,
                           juce::RangedAudioParameter* parameter, const juce::String& glyph, const juce::String& tooltip);
    /** Looks the parameter up again by id to stop listening. */
    ~ParameterStatusButton() override;

protected:
    /** The text for the parameter's current value; called only when there is a parameter. */
    virtual juce::String getParameterText() const = 0;

    /** Gives the panel a close callback that repaints this button (its hover background goes). */
    std::unique_ptr<juce::Component> repaintingWhenClosed (std::unique_ptr<SelectorPopup> panel);

    juce::RangedAudioParameter* const parameter;

private:
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    const juce::String parameterId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterStatusButton)
};
} // namespace cmn
