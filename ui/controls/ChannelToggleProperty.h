#pragma once

#include "ui/controls/PropertiesPanel.h"

namespace cmn
{
/** The on/off row of one audio channel: "Disabled" or "Enabled" on a tinted row; every change
    of its value, also one made through a search copy, reaches onToggle. */
class ChannelToggleProperty : public PropertiesPanel::BoolComponent
{
public:
    ChannelToggleProperty (const juce::String& name, bool enabled, std::function<void (bool)> onToggle);
    ~ChannelToggleProperty() override;

    /** A plain on/off row sharing this row's value. */
    std::unique_ptr<PropertiesPanelProperty> clone() override;

    void paint (juce::Graphics&) override;

    std::function<void (bool)> onToggle;

private:
    void valueChanged (juce::Value&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelToggleProperty)
};
} // namespace cmn
