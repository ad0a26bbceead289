#pragma once

#include "app/settings/ISettingsDialogPanel.h"
#include "ui/controls/PropertiesPanel.h"
#include "ui/editor/DeviceManagerLevelMeter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace cmn
{
class SettingsFile;

/** The standalone program's audio page: device type, sample rate, buffer size, the output and
    input devices with one on/off row per channel (at most two of each kind on), a test sound
    and the device manager's level meters. Every choice is applied at once; the rows are
    rebuilt from what the device manager reports. */
class StandaloneAudioSettingsPanel : public ISettingsDialogPanel,
                                     private juce::ChangeListener,
                                     private juce::Value::Listener,
                                     private juce::AsyncUpdater
{
public:
    explicit StandaloneAudioSettingsPanel (juce::AudioDeviceManager& deviceManager);
    ~StandaloneAudioSettingsPanel() override;

    PropertiesPanel* getPropertiesPanel() override { return &panel; }

    /** Rebuilds every row from the working set-up and the open device. */
    void updateDeviceProperties();

    /** Hands the working set-up to the device manager. A set-up it rejects is reported (a
        message over the editor and a log line), the last working set-up is opened again, and
        the rows show what the manager then reports. */
    void applySetup();

    /** Turns channels off until at most two are on, lowest first, never the one at keep. */
    static void limitToTwoChannels (juce::BigInteger& mask, int keep);

    /** The working copy of the device set-up. */
    const juce::AudioDeviceManager::AudioDeviceSetup& getSetup() const noexcept { return setup; }
    bool isShowingMoreInputs() const noexcept { return showMoreInputs; }
    bool isShowingMoreOutputs() const noexcept { return showMoreOutputs; }
    DeviceManagerLevelMeter& getInputMeter() noexcept { return inputMeter; }
    DeviceManagerLevelMeter& getOutputMeter() noexcept { return outputMeter; }

    /** What the user is told when no device is open after a start or after closing Settings. */
    static constexpr const char* noDeviceMessage = "No audio device could be opened. Choose one under Settings... > Audio.";

    /** The device set-up last chosen in the manager, as text; empty when there is none. */
    static juce::String chosenSetupText (const juce::AudioDeviceManager&);

    static const juce::StringArray bufferSizeList;
    static const juce::StringArray sampleRateList;

    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
    void handleAsyncUpdate() override;

    /** Rebuilds after the current callback has returned: a row's callback must not delete its row. */
    void rebuildLater();
    /** The working set-up := what the device manager reports, with the open device's real rate
        and size; with no device open and none named, the set-up last chosen for the current type. */
    void refreshSetupFromDevice();
    void addChannelRows (std::vector<std::unique_ptr<PropertiesPanelProperty>>& rows, bool isInput);
    void reportRejectedSetup (const juce::String& error);

    juce::AudioDeviceManager& deviceManager;
    DeviceManagerLevelMeter inputMeter, outputMeter;
    std::shared_ptr<SettingsFile> settings;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    PropertiesPanel panel;
    juce::Component::SafePointer<PropertiesPanelProperty> outputDeviceRow, inputDeviceRow;
    bool showMoreInputs = false, showMoreOutputs = false;
    juce::Value showAllRates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneAudioSettingsPanel)
};
} // namespace cmn
