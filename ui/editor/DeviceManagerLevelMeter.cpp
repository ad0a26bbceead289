/*
 * Shows an audio level as a rounded bar. update() reads the source and repaints when the level has
 * moved enough; paint() draws just the stored level. With a device manager set, the level counts
 * as 0 unless a device is playing.
 */
#include "ui/editor/DeviceManagerLevelMeter.h"
#include "ui/look/ColourTable.h"

namespace cmn
{
DeviceManagerLevelMeter::DeviceManagerLevelMeter (juce::AudioDeviceManager::LevelMeter::Ptr s)
    : source (std::move (s))
{
    startTimer (66);
}

DeviceManagerLevelMeter::DeviceManagerLevelMeter (juce::AudioDeviceManager& manager, bool showsInput)
    : DeviceManagerLevelMeter (showsInput ? manager.getInputLevelGetter() : manager.getOutputLevelGetter())
{
    deviceManager = &manager;
}

DeviceManagerLevelMeter::~DeviceManagerLevelMeter()
{
    stopTimer();
    source = nullptr;
}

float DeviceManagerLevelMeter::readSourceLevel() const
{
    if (deviceManager != nullptr)
    {
        auto* device = deviceManager->getCurrentAudioDevice();
        if (device == nullptr || ! device->isPlaying())
            return 0.0f;
    }

    return source != nullptr ? (float) source->getCurrentLevel() : 0.0f;
}

void DeviceManagerLevelMeter::update()
{
    if (! isShowing())
    {
        // The first update after the meter shows again then compares against an empty bar.
        level = 0.0f;
        return;
    }

    const auto l = readSourceLevel();
    // The second test lets the bar empty fully: a leftover 0.001 is under the threshold, yet its
    // cube root would still fill a tenth of the width.
    if (std::abs (level - l) > 0.002f || (l == 0.0f && level != 0.0f))
    {
        level = l;
        repaint();
    }
}

void DeviceManagerLevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (findColour (juce::TextButton::buttonColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 0.5f);
    g.setColour (findColour ((int) ThemeColourId::levelMeterActive));
    // The cube root lifts quiet levels: 0.125 fills half the width.
    g.fillRoundedRectangle (0.0f, 0.0f, juce::jmax (0.0f, w * std::cbrt (juce::jmax (0.0f, level))), h, h * 0.5f);
}
} // namespace cmn
