#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A small horizontal bar showing an audio device manager's input or output level; the cube
    root of the level spreads quiet signals across the bar. */
class DeviceManagerLevelMeter : public juce::Component,
                                private juce::Timer
{
public:
    /** Takes over the level source and reads it every 66 ms. */
    explicit DeviceManagerLevelMeter (juce::AudioDeviceManager::LevelMeter::Ptr source);

    /** Shows the manager's input or output level, and silence while the manager has no
        running device: its level source is measured in the device callback, so without one it
        keeps the last level it measured. The manager must outlive the meter. */
    DeviceManagerLevelMeter (juce::AudioDeviceManager& manager, bool showsInput);
    ~DeviceManagerLevelMeter() override;

    float getDisplayedLevel() const noexcept { return level; }
    /** The 66 ms work: 0 while not showing; otherwise a change of more than 0.002, or a drop
        to exactly 0, is stored and repainted. */
    void update();

    void paint (juce::Graphics&) override;

protected:
    /** The source's current level; 0 while the meter's device manager runs no device. */
    virtual float readSourceLevel() const;

private:
    void timerCallback() override { update(); }

    juce::AudioDeviceManager::LevelMeter::Ptr source;
    juce::AudioDeviceManager* deviceManager = nullptr;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceManagerLevelMeter)
};
} // namespace cmn
