#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <utility>

namespace kztest
{
/** What a fake device offers; shared by the type and every device it creates. */
struct FakeDeviceSpec
{
    juce::Array<double> sampleRates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 256, 512 };
    juce::StringArray inputChannels { "1", "2" };
    juce::StringArray outputChannels { "1", "2" };
    /** Rates at which open() fails, as a driver refusing a set-up would. */
    juce::Array<double> rejectedRates;
    /** A type without devices, as ALSA on a machine without a sound card. */
    bool noDevices = false;
    /** How many devices of this spec were deleted. */
    int devicesDeleted = 0;
};

/** A device that opens and starts without hardware; its callback runs only when a test calls
    runBlock, on the calling thread. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName, std::shared_ptr<FakeDeviceSpec> specToUse)
        : juce::AudioIODevice (deviceName, deviceTypeName), spec (std::move (specToUse)) {}
    ~FakeAudioDevice() override { ++spec->devicesDeleted; }

    std::shared_ptr<FakeDeviceSpec> getSpec() const { return spec; }

    juce::StringArray getOutputChannelNames() override { return spec->outputChannels; }
    juce::StringArray getInputChannelNames() override { return spec->inputChannels; }
    juce::Array<double> getAvailableSampleRates() override { return spec->sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec->bufferSizes; }
    int getDefaultBufferSize() override { return spec->bufferSizes.getFirst(); }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        if (spec->rejectedRates.contains (rate))
            return "The fake driver refuses " + juce::String (rate) + " Hz";

        activeIns = ins;
        activeOuts = outs;
        activeIns.setRange (spec->inputChannels.size(), 64, false);
        activeOuts.setRange (spec->outputChannels.size(), 64, false);
        sampleRate = rate;
        bufferSize = size;
        opened = true;
        return {};
    }

    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! opened || newCallback == nullptr || newCallback == callback)
            return;
        stop();
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
        playing = true;
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
        playing = false;
    }

    bool isPlaying() override { return playing; }

    /** Runs one block through the callback as a driver does: the active inputs carry the given
        signal (channel and sample index to value), the active outputs start with the stale value
        a driver's buffer may hold. Returns the active outputs, in the order handed over. */
    juce::AudioBuffer<float> runBlock (int numSamples, const std::function<float (int, int)>& input, float stale = 0.25f)
    {
        juce::AudioBuffer<float> ins (juce::jmax (1, activeIns.countNumberOfSetBits()), numSamples);
        juce::AudioBuffer<float> outs (juce::jmax (1, activeOuts.countNumberOfSetBits()), numSamples);
        for (int c = 0; c < ins.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                ins.setSample (c, i, input (c, i));
        for (int c = 0; c < outs.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (outs.getWritePointer (c), stale, numSamples);

        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), activeIns.countNumberOfSetBits(),
                                                        outs.getArrayOfWritePointers(), activeOuts.countNumberOfSetBits(),
                                                        numSamples, {});
        outs.setSize (activeOuts.countNumberOfSetBits(), numSamples, true);
        return outs;
    }

    /** What JACK does when somebody connects or disconnects the device's ports: the connected
        output channels become the active ones, and the device restarts its callback. */
    void setConnectedOutputs (const juce::BigInteger& channels)
    {
        auto* running = callback;
        stop();
        activeOuts = channels;
        if (running != nullptr)
            start (running);
    }

    /** What a driver does when its server or hardware goes (JACK's server ending): the device
        stops, tells its callback so, and then closes itself, all on the driver's thread. */
    void goAway()
    {
        playing = false;
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
        opened = false;
    }

    /** What a driver does when it reports an error and keeps its callback. */
    void reportError (const juce::String& message)
    {
        if (callback != nullptr)
            callback->audioDeviceError (message);
    }

    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    std::shared_ptr<FakeDeviceSpec> spec;
    juce::BigInteger activeIns, activeOuts;
    double sampleRate = 0.0;
    int bufferSize = 0;
    bool opened = false, playing = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** A device type with one input and one output device, "<type> Device". */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (const juce::String& name, std::shared_ptr<FakeDeviceSpec> specToUse = std::make_shared<FakeDeviceSpec>())
        : juce::AudioIODeviceType (name), spec (std::move (specToUse)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override
    {
        return spec->noDevices ? juce::StringArray() : juce::StringArray (getDeviceName());
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        if (spec->noDevices || (outputName != getDeviceName() && inputName != getDeviceName()))
            return nullptr;
        return new FakeAudioDevice (getDeviceName(), getTypeName(), spec);
    }

    juce::String getDeviceName() const { return getTypeName() + " Device"; }

    std::shared_ptr<FakeDeviceSpec> spec;
};

/** A real device manager that knows only the fake types given (no ALSA or JACK), opened with
    two inputs and two outputs on the first type's device. */
inline std::unique_ptr<juce::AudioDeviceManager> makeFakeDeviceManager (std::vector<std::unique_ptr<FakeAudioDeviceType>> types)
{
    auto manager = std::make_unique<juce::AudioDeviceManager>();
    for (auto& type : types)
        manager->addAudioDeviceType (std::move (type));
    manager->initialise (2, 2, nullptr, false);
    return manager;
}

inline std::unique_ptr<juce::AudioDeviceManager> makeFakeDeviceManager (std::shared_ptr<FakeDeviceSpec> spec)
{
    std::vector<std::unique_ptr<FakeAudioDeviceType>> types;
    types.push_back (std::make_unique<FakeAudioDeviceType> ("Fake", std::move (spec)));
    return makeFakeDeviceManager (std::move (types));
}
} // namespace kztest
