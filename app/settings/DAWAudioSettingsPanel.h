#pragma once

#include "app/settings/ISettingsDialogPanel.h"
#include "ui/controls/PropertiesPanel.h"

namespace cmn
{
class PluginProcessor;

/** The audio page inside a plug-in host: the latency the processor reports and the product's
    tail length. */
class DAWAudioSettingsPanel : public ISettingsDialogPanel,
                              private juce::Value::Listener
{
public:
    explicit DAWAudioSettingsPanel (PluginProcessor& processor);
    ~DAWAudioSettingsPanel() override;

    PropertiesPanel* getPropertiesPanel() override { return &panel; }
    juce::Value& getLatencyValue() noexcept { return latencyValue; }
    juce::Value& getTailValue() noexcept { return tailValue; }

    void resized() override;

private:
    void valueChanged (juce::Value&) override;

    PluginProcessor& processor;
    juce::Value latencyValue;
    juce::Value tailValue;
    PropertiesPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DAWAudioSettingsPanel)
};
} // namespace cmn
