#pragma once

#include "ui/controls/SelectorPopup.h"

namespace cmn
{
/** The status-bar button of the dry/wet mix: shows the "dry_wet" value and opens a panel with
    a slider for it. */
class DryWetControl : public StatusBarButton,
                      private juce::AudioProcessorParameter::Listener,
                      private FlaggedAsyncUpdater
{
public:
    /** The panel: "dry_wet" under its caption; 212 wide. */
    class ButtonPopup : public SelectorPopup
    {
    public:
        explicit ButtonPopup (juce::AudioProcessorEditor& editor);
        ParameterFloatSelector& getSelector() noexcept { return dryWet; }

    private:
        ParameterFloatSelector dryWet;
    };

    explicit DryWetControl (juce::AudioProcessorEditor& editor);
    ~DryWetControl() override;

    std::unique_ptr<juce::Component> createPopupComponent() override;

private:
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetControl)
};
} // namespace cmn
