#pragma once

#include "ui/controls/ParameterStatusButton.h"

namespace cmn
{
/** The status-bar button of the dry/wet mix: shows the "dry_wet" value and opens a panel with
    a slider for it. */
class DryWetControl : public ParameterStatusButton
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

    std::unique_ptr<juce::Component> createPopupComponent() override;

private:
    juce::String getParameterText() const override { return parameter->getCurrentValueAsText(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetControl)
};
} // namespace cmn
