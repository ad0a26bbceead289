#pragma once

#include "ui/controls/HorzLevelFader.h"

#include "core/FlaggedParameterAttachment.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace cmn
{
class CPUMeter;
class DryWetControl;
class InputSelector;
class OsControl;
class PluginEditor;
class SettingsFile;

/** The bar along the editor's bottom: a bypass button, the input selector and the input level
    fader from the left; the output level fader, the CPU meter, the oversampling and the dry/wet
    buttons from the right. The editor shows it only when its control panel asks for it; its
    meters and timers run all the same, but its level bars are not drawn while it is hidden. */
class PluginStatusBar : public juce::Component
{
public:
    /** The power button of "bypass": dim while bypassed, in the accent colour while processing. */
    class BypassButton : public juce::TextButton
    {
    public:
        BypassButton();

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
    };

    /** A horizontal level fader of the input or output level, bound to "in_level" or
        "out_level", fed by the processor's measurer in peak mode. */
    class LevelMeter : public HorzLevelFader
    {
    public:
        LevelMeter (PluginEditor* editor, bool isInput);
        ~LevelMeter() override;

        bool isAttached() const noexcept { return attachment != nullptr; }

        void lookAndFeelChanged() override;

    private:
        PluginEditor* owner;
        std::unique_ptr<FlaggedParameterAttachment::SliderAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };

    explicit PluginStatusBar (PluginEditor* editor);
    ~PluginStatusBar() override;

    juce::TextButton& getBypassButton() noexcept { return *bypassButton; }
    bool isBypassAttached() const noexcept { return bypassAttachment != nullptr; }
    InputSelector& getInputSelector() noexcept { return *inputSelector; }
    LevelMeter& getInputFader() noexcept { return *inputFader; }
    LevelMeter& getOutputFader() noexcept { return *outputFader; }
    CPUMeter& getCPUMeter() noexcept { return *cpuMeter; }
    DryWetControl& getDryWetControl() noexcept { return *dryWet; }
    OsControl& getOsControl() noexcept { return *osControl; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::shared_ptr<SettingsFile> settings;
    PluginEditor* editor;
    std::unique_ptr<juce::TextButton> bypassButton;
    std::unique_ptr<FlaggedParameterAttachment::ButtonAttachment> bypassAttachment;
    std::unique_ptr<InputSelector> inputSelector;
    std::unique_ptr<LevelMeter> inputFader;
    std::unique_ptr<CPUMeter> cpuMeter;
    std::unique_ptr<DryWetControl> dryWet;
    std::unique_ptr<OsControl> osControl;
    std::unique_ptr<LevelMeter> outputFader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStatusBar)
};
} // namespace cmn
