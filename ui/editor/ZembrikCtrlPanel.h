#pragma once

#include "core/FlaggedAsyncUpdater.h"
#include "ui/editor/PluginControlPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
class ParamControlStatic;
}

/** The pedal face: the "Volume", "Tone" and "Sustain" knobs on the forwarded host controls,
    the bypass footswitch and the status LED, which is lit while the effect processes. */
class ZembrikCtrlPanel : public cmn::PluginControlPanel,
                         public juce::Slider::Listener,
                         public juce::AudioProcessorParameter::Listener,
                         public FlaggedAsyncUpdater
{
public:
    explicit ZembrikCtrlPanel (cmn::PluginEditor* editor);
    ~ZembrikCtrlPanel() override;

    void createControls() override;
    void showContextMenu() override {}

    /** Shows the LED frame for the current "bypass" value: lit (frame 1) while processing. */
    void updateBypassLed();

    juce::RangedAudioParameter* getBypassParameter() const noexcept { return bypassParameter; }
    cmn::ParamControlStatic* getBypassLed() const noexcept { return bypassLed; }
    const juce::Array<juce::AudioProcessorParameter*>& getWatchedParameters() const noexcept { return watchedParameters; }
    /** How many times the LED was updated (set and repainted). */
    int getLedUpdateCount() const noexcept { return ledUpdates; }

    /** The LED's film strip (frame 0 dark, frame 1 lit), read when the controls are made. */
    int ledStripResourceId = 3;

    void paint (juce::Graphics&) override;

    void sliderValueChanged (juce::Slider*) override { repaint(); }
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}
    /** Any thread: only raises the flag; the LED follows on the message thread. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

private:
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter* bypassParameter = nullptr;
    cmn::ParamControlStatic* bypassLed = nullptr; // owned by the control list
    juce::Array<juce::AudioProcessorParameter*> watchedParameters;
    std::atomic<bool> bypassChanged { false };
    int ledUpdates = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZembrikCtrlPanel)
};
