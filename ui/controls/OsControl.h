#pragma once

#include "ui/controls/ParameterStatusButton.h"

namespace cmn
{
/** The status-bar button of the oversampling: shows the "os_factor" choice and opens a panel
    with the factor, mode and rendering selectors. */
class OsControl : public ParameterStatusButton
{
public:
    /** The panel: factor, mode, "same settings for rendering" and the two rendering rows;
        170 wide, cut short below the "same" row while it is on. */
    class ButtonPopup : public SelectorPopup
    {
    public:
        explicit ButtonPopup (juce::AudioProcessorEditor& editor);

        /** The panel's height: short while "os_render_same" is on, else full. */
        void updateHeight();
        int getShortHeight() const noexcept { return shortHeight; }
        ParameterChoiceSelector& getRenderSame() noexcept { return renderSame; }

        void resized() override;

    private:
        ParameterChoiceSelector factor, mode, renderSame, renderFactor, renderMode;
        int shortHeight = 0;
    };

    explicit OsControl (juce::AudioProcessorEditor& editor);

    std::unique_ptr<juce::Component> createPopupComponent() override;

private:
    /** The choice at the current index; empty outside the choices. */
    juce::String getParameterText() const override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OsControl)
};
} // namespace cmn
