#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

namespace cmn
{
/** A device type whose devices hand over only the channels they were opened with. The
    framework's JACK devices make active every port somebody connects, also one the user
    turned off under Settings, and report it so: the device manager would then take the
    connection for the user's choice, show it and save it, and the program would play there.
    Wrapped, a device reports and hands over the active channels that were asked for; the
    others are silenced. */
class ChosenChannelsDeviceType : public juce::AudioIODeviceType,
                                 private juce::AudioIODeviceType::Listener
{
public:
    /** Takes over the type to wrap; its name stays the type's name. */
    explicit ChosenChannelsDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap);
    ~ChosenChannelsDeviceType() override;

    void scanForDevices() override { type->scanForDevices(); }
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return type->getDeviceNames (wantInputNames); }
    int getDefaultDeviceIndex (bool forInput) const override { return type->getDefaultDeviceIndex (forInput); }
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return type->hasSeparateInputsAndOutputs(); }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** A device of the wrapped type, seen through the channels it was opened with. */
    class Device : public juce::AudioIODevice,
                   private juce::AudioIODeviceCallback
    {
    public:
        explicit Device (std::unique_ptr<juce::AudioIODevice> deviceToWrap);
        ~Device() override;

        juce::AudioIODevice& getWrappedDevice() const noexcept { return *device; }

        juce::StringArray getOutputChannelNames() override { return device->getOutputChannelNames(); }
        juce::StringArray getInputChannelNames() override { return device->getInputChannelNames(); }
        juce::Array<double> getAvailableSampleRates() override { return device->getAvailableSampleRates(); }
        juce::Array<int> getAvailableBufferSizes() override { return device->getAvailableBufferSizes(); }
        int getDefaultBufferSize() override { return device->getDefaultBufferSize(); }
        juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                           double sampleRate, int bufferSizeSamples) override;
        void close() override;
        bool isOpen() override { return device->isOpen(); }
        void start (juce::AudioIODeviceCallback*) override;
        void stop() override;
        bool isPlaying() override { return device->isPlaying(); }
        juce::String getLastError() override { return device->getLastError(); }
        int getCurrentBufferSizeSamples() override { return device->getCurrentBufferSizeSamples(); }
        double getCurrentSampleRate() override { return device->getCurrentSampleRate(); }
        int getCurrentBitDepth() override { return device->getCurrentBitDepth(); }
        /** The device's active channels that were asked for at open. */
        juce::BigInteger getActiveOutputChannels() const override { return device->getActiveOutputChannels() & openedOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return device->getActiveInputChannels() & openedInputs; }
        int getOutputLatencyInSamples() override { return device->getOutputLatencyInSamples(); }
        int getInputLatencyInSamples() override { return device->getInputLatencyInSamples(); }
        bool hasControlPanel() const override { return device->hasControlPanel(); }
        bool showControlPanel() override { return device->showControlPanel(); }
        bool setAudioPreprocessingEnabled (bool enabled) override { return device->setAudioPreprocessingEnabled (enabled); }
        int getXRunCount() const noexcept override { return device->getXRunCount(); }

    private:
        // What the wrapped device calls, passed on with the channels that were not asked for
        // left out (inputs) or silenced (outputs).
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numIns, float* const* outputs, int numOuts,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const juce::String& message) override;

        std::unique_ptr<juce::AudioIODevice> device;
        juce::BigInteger openedInputs, openedOutputs;
        juce::AudioIODeviceCallback* callback = nullptr;
        // A wrapped device that stopped by itself is kept until the process ends: its driver may still call it.
        bool stoppedByItself = false;
        // Set on the driver's thread when the wrapped device stops itself there (its JACK server
        // ended): it closed itself on that thread, which may still be in it, so it is not
        // stopped or closed again from here.
        std::atomic<bool> endedOnItsThread { false };
        // Set up when the wrapped device starts, before its first block: for each channel it
        // hands over, whether it was asked for; and the pointers passed on.
        std::vector<bool> keepInput, keepOutput;
        std::vector<const float*> keptInputs;
        std::vector<float*> keptOutputs;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Device)
    };

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChosenChannelsDeviceType)
};
} // namespace cmn
