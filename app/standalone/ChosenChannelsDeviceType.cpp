#include "app/standalone/ChosenChannelsDeviceType.h"

namespace cmn
{
namespace
{
/** Keeps a device until the process ends. The framework's JACK device forgets its client
    when the server ends but leaves its shutdown callbacks registered there, and libjack may
    call them once more, from another of its threads, after the first call: deleting the
    device then would leave that call a dangling pointer. The devices go with the other statics,
    before the framework's leak counters, which were made before any device. Message thread only. */
void keepUntilTheEnd (std::unique_ptr<juce::AudioIODevice> device)
{
    static std::vector<std::unique_ptr<juce::AudioIODevice>> kept;
    kept.push_back (std::move (device));
}
} // namespace

ChosenChannelsDeviceType::ChosenChannelsDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap)
    : juce::AudioIODeviceType (typeToWrap->getTypeName()),
      type (std::move (typeToWrap))
{
    type->addListener (this);
}

ChosenChannelsDeviceType::~ChosenChannelsDeviceType()
{
    type->removeListener (this);
}

int ChosenChannelsDeviceType::getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const
{
    // The wrapped type recognises only its own devices.
    if (auto* wrapper = dynamic_cast<Device*> (d))
        d = &wrapper->getWrappedDevice();

    return type->getIndexOfDevice (d, asInput);
}

juce::AudioIODevice* ChosenChannelsDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> created (type->createDevice (outputDeviceName, inputDeviceName));
    return created != nullptr ? new Device (std::move (created)) : nullptr;
}

//==============================================================================
ChosenChannelsDeviceType::Device::Device (std::unique_ptr<juce::AudioIODevice> deviceToWrap)
    : juce::AudioIODevice (deviceToWrap->getName(), deviceToWrap->getTypeName()),
      device (std::move (deviceToWrap))
{
}

ChosenChannelsDeviceType::Device::~Device()
{
    close();

    if (stoppedByItself)
        keepUntilTheEnd (std::move (device));
}

juce::String ChosenChannelsDeviceType::Device::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                                     double sampleRate, int bufferSizeSamples)
{
    openedInputs = inputChannels;
    openedOutputs = outputChannels;
    return device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
}

void ChosenChannelsDeviceType::Device::close()
{
    stop();
    if (! endedOnItsThread)
        device->close();
}

void ChosenChannelsDeviceType::Device::start (juce::AudioIODeviceCallback* newCallback)
{
    if (newCallback == callback)
        return;

    stop();
    // Set before the wrapped device starts: from then on it may call in on its own thread.
    callback = newCallback;
    if (callback != nullptr)
        device->start (this);
}

void ChosenChannelsDeviceType::Device::stop()
{
    if (callback == nullptr)
        return;

    // Started and never stopped by us, yet not playing: it stopped by itself (its server ended,
    // its driver failed).
    if (! device->isPlaying())
        stoppedByItself = true;

    // Once stop returns the wrapped device calls in no more.
    if (! endedOnItsThread)
        device->stop();
    callback = nullptr;
}

void ChosenChannelsDeviceType::Device::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // Called by the wrapped device on every start, also the ones it makes itself when its
    // channels change; never while a block runs.
    const auto kept = [] (const juce::BigInteger& active, const juce::BigInteger& opened)
    {
        std::vector<bool> keep;
        for (int bit = active.findNextSetBit (0); bit >= 0; bit = active.findNextSetBit (bit + 1))
            keep.push_back (opened[bit]);
        return keep;
    };

    keepInput = kept (device->getActiveInputChannels(), openedInputs);
    keepOutput = kept (device->getActiveOutputChannels(), openedOutputs);
    keptInputs.assign (keepInput.size(), nullptr);
    keptOutputs.assign (keepOutput.size(), nullptr);

    if (callback != nullptr)
        callback->audioDeviceAboutToStart (this);
}

void ChosenChannelsDeviceType::Device::audioDeviceIOCallbackWithContext (const float* const* inputs, int numIns,
                                                                        float* const* outputs, int numOuts, int numSamples,
                                                                        const juce::AudioIODeviceCallbackContext& context)
{
    int ins = 0;
    for (int i = 0; i < juce::jmin (numIns, (int) keepInput.size()); ++i)
        if (keepInput[(size_t) i])
            keptInputs[(size_t) ins++] = inputs[i];

    int outs = 0;
    for (int i = 0; i < juce::jmin (numOuts, (int) keepOutput.size()); ++i)
        if (keepOutput[(size_t) i])
            keptOutputs[(size_t) outs++] = outputs[i];

    if (callback != nullptr)
        callback->audioDeviceIOCallbackWithContext (keptInputs.data(), ins, keptOutputs.data(), outs, numSamples, context);

    // After the callback, in case a device lets an input share a buffer with an output.
    for (int i = 0; i < numOuts; ++i)
        if (i >= (int) keepOutput.size() || ! keepOutput[(size_t) i])
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
}

void ChosenChannelsDeviceType::Device::audioDeviceStopped()
{
    // Stopped off the message thread: the driver stopped the device itself, not us.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        endedOnItsThread = true;

    if (callback != nullptr)
        callback->audioDeviceStopped();
}

void ChosenChannelsDeviceType::Device::audioDeviceError (const juce::String& message)
{
    if (callback != nullptr)
        callback->audioDeviceError (message);
}
} // namespace cmn
