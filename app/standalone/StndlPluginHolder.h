#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <vector>

class ZembrikProcessor;

namespace cmn
{
/** The standalone program's audio host: it owns the processor, the device manager and the
    player that feeds the processor from the device callback. It restores the processor state
    ("filterState") and the device set-up ("audioSetup") from the program's properties when it
    is created, writes both back when it is destroyed, and publishes its device manager in the
    product adapter while it lives. The component part is never shown. Message thread only,
    apart from the device callbacks.

    The processor always runs at its own bus layout, whatever channels are turned on: the
    device's inputs feed it, its outputs go to the device's outputs in order, and any further
    output the device hands over is silenced.

    A device that stops or fails while it should run (the JACK server gone, an error reported
    by the driver) is closed in the device manager, so that the manager and the settings show
    that nothing is open and choosing the device again opens it; the user is told in the
    editor, and the stored set-up keeps the device chosen. */
class StndlPluginHolder : public juce::AudioIODeviceCallback,
                          public juce::Component,
                          private juce::AsyncUpdater
{
public:
    /** Optional channel counts (inputs, outputs) of the processor's buses. */
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    /** Splits device blocks that are longer than the size announced at start. The holder gives
        the device manager itself, so this program never uses it. */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& innerCallback) : inner (innerCallback) {}

        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numIns, float* const* outputs, int numOuts,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override;
        void audioDeviceStopped() override;

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;
    };

    /** The program's device manager. It lists JACK before every other type: with no saved
        set-up the framework opens the first type that has devices, and JACK has devices only
        while a server answers, so a running server is chosen over ALSA's default device. Its
        devices hand over only the channels they were opened with (ChosenChannelsDeviceType). */
    class DeviceManager : public juce::AudioDeviceManager
    {
    public:
        /** Fills the list of device types (before JACK is moved first). */
        using TypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

        /** With an empty factory the framework's types are offered. */
        explicit DeviceManager (TypeFactory factory = {}) : createTypes (std::move (factory)) {}

        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    private:
        TypeFactory createTypes;
    };

    /** Creates the processor at 44100 Hz and 512 samples, opens the devices from "audioSetup",
        restores "filterState" and starts audio. settings may be null: nothing is then stored
        or restored. deviceTypes fills the device manager's list of types; empty (as the
        program passes it): the framework's. */
    StndlPluginHolder (juce::PropertySet* settings, bool ownsSettings, const juce::String& preferredDefaultDeviceName,
                       const juce::Array<PluginInOuts>& channelConfiguration,
                       DeviceManager::TypeFactory deviceTypes = {});
    ~StndlPluginHolder() override;

    /** (Re)creates the processor for the standalone wrapper type. */
    virtual void createPlugin();

    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);

    /** Gives the processor the state of "filterState". A text that is not Base64 from start
        to end is logged and ignored: a damaged state never reaches the processor. */
    void reloadPluginState();
    /** Stores the processor's state as Base64 in "filterState". */
    void savePluginState();
    /** Detaches the processor from the player and releases it; no block runs afterwards. */
    void stopPlaying();
    /** Stores "audioSetup" and removes the holder from the device manager. */
    void shutDownAudioDevices();

    /** Strict standard Base64 (RFC 4648 alphabet, "=" fill only at the end): false, and
        nothing written, for any other text. */
    static bool decodeBase64 (const juce::String& text, juce::MemoryBlock& result);

    ZembrikProcessor* getProcessor() const noexcept { return processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::AudioProcessorPlayer& getPlayer() noexcept { return player; }
    juce::PropertySet* getSettings() const noexcept { return settings; }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numIns, float* const* outputs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    static constexpr const char* filterStateKey = "filterState";
    static constexpr const char* audioSetupKey = "audioSetup";

private:
    void storeAudioSetup();
    /** Message thread: closes and reports the current device when it stopped or failed on its own. */
    void handleAsyncUpdate() override;

    juce::PropertySet* settings = nullptr;
    bool ownsSettings = false;
    std::unique_ptr<ZembrikProcessor> processor;
    DeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;
    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };
    bool registered = false;

    // The processor's bus layout, which the player always sees.
    int processorIns = 2, processorOuts = 2;
    // Set up when a device starts, under the device manager's callback lock; used by the device
    // callback only: the output pointers given to the player, and the outputs of the processor
    // that no device channel takes.
    std::vector<float*> routedOutputs;
    juce::AudioBuffer<float> spareOutputs;
    int maxBlockSize = 0;

    // A driver's error report, from its own thread, for the message thread.
    juce::CriticalSection deviceErrorLock;
    juce::String deviceError;
    bool deviceFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginHolder)
};
} // namespace cmn
