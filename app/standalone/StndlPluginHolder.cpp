/*
 * Runs one processor against the computer's audio device and carries its state and device set-up
 * between runs. At start the processor is created, the device opened, the saved state restored and
 * the processor attached to the player, in that order; the destructor saves first, then detaches.
 * Audio arrives in the device callback, is routed to the processor's channel counts in blocks no
 * longer than announced, and goes on to the player. Device stops and errors may come from other
 * threads, so they only leave a note and post an update, which the message thread handles.
 */
#include "app/standalone/StndlPluginHolder.h"

#include "app/settings/StandaloneAudioSettingsPanel.h"
#include "app/standalone/ChosenChannelsDeviceType.h"
#include "core/AppAdapterImpl.h"
#include "core/ZembrikProcessor.h"

#include <array>

namespace cmn
{
namespace
{
/** What the player is told about a starting device: its rate and block size, with the
    processor's own channel counts as the active channels, so that the player never asks the
    processor for a layout it does not take (one output of two turned off would be stereo in,
    mono out). */
class ProcessorLayoutDevice : public juce::AudioIODevice
{
public:
    // Keeps only a reference to the device, so this object must not outlive it. The two counts
    // become channel masks starting at bit 0: 2 inputs give bits 0 and 1, and 0 inputs give an
    // empty mask.
    ProcessorLayoutDevice (juce::AudioIODevice& deviceToDescribe, int numIns, int numOuts)
        : juce::AudioIODevice (deviceToDescribe.getName(), deviceToDescribe.getTypeName()), device (deviceToDescribe)
    {
        ins.setRange (0, numIns, true);
        outs.setRange (0, numOuts, true);
    }

    juce::StringArray getOutputChannelNames() override { return device.getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return device.getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return device.getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return device.getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return device.getDefaultBufferSize(); }
    // A non-empty return means failure to the framework. Together with the empty close, start and
    // stop, it keeps this description from changing what the real device is doing.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return "Not a device"; }
    void close() override {}
    bool isOpen() override { return device.isOpen(); }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return device.isPlaying(); }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return device.getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return device.getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return device.getCurrentBitDepth(); }
    // These masks replace the device's own. A reader that counts the set bits gets the processor's
    // layout, whatever channels the user has turned on.
    juce::BigInteger getActiveOutputChannels() const override { return outs; }
    juce::BigInteger getActiveInputChannels() const override { return ins; }
    int getOutputLatencyInSamples() override { return device.getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return device.getInputLatencyInSamples(); }

private:
    juce::AudioIODevice& device;
    juce::BigInteger ins, outs;
};
} // namespace

//==============================================================================
void StndlPluginHolder::DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (createTypes != nullptr)
        createTypes (types);
    else
        juce::AudioDeviceManager::createAudioDeviceTypes (types);

    // Moves JACK to the front of the list, while the other types keep their order among
    // themselves. The loop stops at the first match, since the indices have shifted after the
    // move.
    for (int i = 0; i < types.size(); ++i)
    {
        if (types.getUnchecked (i)->getTypeName() == "JACK")
        {
            types.move (i, 0);
            break;
        }
    }

    // Replaces each type by a wrapper at the same index, so the order set above stays. The list
    // gives up ownership on removal and the wrapper takes it; removing without that hand-over
    // would leak or delete the type.
    for (int i = 0; i < types.size(); ++i)
    {
        std::unique_ptr<juce::AudioIODeviceType> type (types.removeAndReturn (i));
        types.insert (i, new ChosenChannelsDeviceType (std::move (type)));
    }
}

//==============================================================================
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The size announced here is the longest block the inner callback will be given. The pointer
    // arrays are sized now, so that the audio callback only has to fill them in.
    maximumSize = device->getCurrentBufferSizeSamples();
    storedInputChannels.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
    storedOutputChannels.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numIns,
                                                                                  float* const* outputs, int numOuts,
                                                                                  int numSamples,
                                                                                  const juce::AudioIODeviceCallbackContext& context)
{
    jassert ((int) storedInputChannels.size() == numIns && (int) storedOutputChannels.size() == numOuts);

    // Splits a long block by moving the channel pointers forward, without copying samples. With a
    // maximumSize of 512 and 1200 samples, the inner callback gets 512, 512 and 176.
    for (int position = 0; position < numSamples;)
    {
        const auto blockLength = juce::jmin (maximumSize, numSamples - position);

        for (int i = 0; i < numIns; ++i)
            storedInputChannels[(size_t) i] = inputs[i] + position;
        for (int i = 0; i < numOuts; ++i)
            storedOutputChannels[(size_t) i] = outputs[i] + position;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), numIns, storedOutputChannels.data(), numOuts,
                                                blockLength, context);
        // Moves on by at least one sample, so the loop still ends if maximumSize is 0.
        position += juce::jmax (blockLength, 1);
    }
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
StndlPluginHolder::StndlPluginHolder (juce::PropertySet* settingsToUse, bool takeOwnership,
                                      const juce::String& preferredDefaultDeviceName,
                                      const juce::Array<PluginInOuts>& channels,
                                      DeviceManager::TypeFactory deviceTypes)
    : settings (settingsToUse),
      ownsSettings (takeOwnership),
      deviceManager (std::move (deviceTypes)),
      channelConfiguration (channels)
{
    // Must come first: the input count below and the device set-up in init read the processor's
    // buses.
    createPlugin();

    // A given channel configuration overrides the processor's own main bus. Without inputs, the
    // device is later opened for output only.
    const auto inputs = channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                                       : (int) channelConfiguration[0].numIns;
    init (inputs > 0, preferredDefaultDeviceName);
}

StndlPluginHolder::~StndlPluginHolder()
{
    // Needs both the processor and the settings, so it runs before either is let go.
    savePluginState();

    if (processor != nullptr)
        processor->suspendProcessing (true);

    // The device callback is still registered here. Detaching the processor from the player before
    // destroying it keeps the audio thread from calling into a deleted object.
    stopPlaying();
    processor.reset();

    shutDownAudioDevices();
    // Has to follow the removal of the callback, because that can call audioDeviceStopped, which
    // posts another update. Cancelled earlier, an update could still be pending when this object
    // goes.
    cancelPendingUpdate();
    AppAdapterImpl::getInstance().setAudioDeviceManager (nullptr);

    // Comes last, since both the processor state and the audio set-up were written to the settings
    // above.
    if (ownsSettings)
        delete settings;
}

void StndlPluginHolder::createPlugin()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    // The processor's base constructor picks up this type, so it is set just before construction
    // and put back right after; otherwise a processor created later would be marked as standalone
    // too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto created = std::make_unique<ZembrikProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor = std::move (created);
    processor->disableNonMainBuses();
    // Provisional values that hold until a running device supplies its own rate and block size.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    // Kept because the audio callback routes by these counts and audioDeviceAboutToStart sizes its
    // buffers from them. They have to match the processor's layout for as long as the device runs.
    processorIns = processor->getMainBusNumInputChannels();
    processorOuts = processor->getMainBusNumOutputChannels();
}

void StndlPluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    // Registered before a device is opened, so this object gets audioDeviceAboutToStart when the
    // device starts. Blocks that arrive before the processor is attached come out silent.
    deviceManager.addAudioCallback (this);
    registered = true;

    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName, options.get());

    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        juce::Logger::writeToLog ("No audio device could be opened at start");
        // Posted: the editor that shows it is built after the holder.
        processor->showOkMessageAsync (StandaloneAudioSettingsPanel::noDeviceMessage, nullptr);
    }

    // The state is restored before the player gets the processor, so the first processed block
    // already uses the saved settings.
    reloadPluginState();
    player.setProcessor (processor.get());
    AppAdapterImpl::getInstance().setAudioDeviceManager (&deviceManager);
}

void StndlPluginHolder::setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                           const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;
    // Empty or malformed text parses to null, which is treated below as no saved set-up.
    if (settings != nullptr)
        savedState = juce::parseXML (settings->getValue (audioSetupKey));

    auto ins = channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels() : (int) channelConfiguration[0].numIns;
    auto outs = channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels() : (int) channelConfiguration[0].numOuts;
    // A MIDI effect has no audio channels, but asking for one output still gives it a device whose
    // callbacks drive it. Other processors without channels keep 0 and 0.
    if (ins == 0 && outs == 0)
        outs = processor->isMidiEffect() ? 1 : 0;

    const auto* state = savedState != nullptr && savedState->hasTagName ("DEVICESETUP") ? savedState.get() : nullptr;

    // A device that cannot be opened leaves the program without audio; the caller reports it.
    deviceManager.initialise (enableAudioInput ? ins : 0, outs, state, true, preferredDefaultDeviceName, preferredSetupOptions);
}

// Checks the whole text before decoding and writes to the result only on success, so a failed call
// leaves the caller's block as it was. "QUI=" decodes to two bytes; "QU=D" is refused because its
// fill is followed by a letter.
bool StndlPluginHolder::decodeBase64 (const juce::String& text, juce::MemoryBlock& result)
{
    const auto length = text.length();
    if (length == 0 || length % 4 != 0)
        return false;

    for (int i = 0; i < length; ++i)
    {
        const auto c = text[i];
        const auto isAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // The fill stands only at the end: last place, or the last two.
        const auto isFill = c == '=' && (i == length - 1 || (i == length - 2 && text[length - 1] == '='));

        if (! isAlphabet && ! isFill)
            return false;
    }

    juce::MemoryOutputStream out;
    if (! juce::Base64::convertFromBase64 (out, text))
        return false;

    result = out.getMemoryBlock();
    return true;
}

void StndlPluginHolder::reloadPluginState()
{
    if (settings == nullptr)
        return;

    // No saved state is the normal case on a first start, so it passes without a log entry, unlike
    // damaged text.
    const auto text = settings->getValue (filterStateKey);
    if (text.isEmpty())
        return;

    juce::MemoryBlock data;
    if (! decodeBase64 (text, data))
    {
        juce::Logger::writeToLog ("The saved processor state is damaged (not Base64) and was ignored; starting with the default state");
        return;
    }

    if (data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void StndlPluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    // The encoding pads to a multiple of four characters, as decodeBase64 requires. An empty state
    // is stored as empty text, which reloadPluginState reads as nothing saved.
    settings->setValue (filterStateKey, juce::Base64::toBase64 (data.getData(), data.getSize()));
}

void StndlPluginHolder::stopPlaying()
{
    // Takes the player's lock and releases the processor's resources once it is detached.
    player.setProcessor (nullptr);
}

void StndlPluginHolder::storeAudioSetup()
{
    if (settings == nullptr)
        return;

    // The manager returns null when it has no explicit set-up to save. The empty text stored then
    // makes the next start choose a default device.
    const auto xml = deviceManager.createStateXml();
    settings->setValue (audioSetupKey, xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                      : juce::String());
}

void StndlPluginHolder::shutDownAudioDevices()
{
    // Stores the set-up on each call, while the flag below lets the callback be removed only once.
    storeAudioSetup();

    if (registered)
    {
        deviceManager.removeAudioCallback (this);
        registered = false;
    }
}

//==============================================================================
void StndlPluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numIns, float* const* outputs,
                                                          int numOuts, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext& context)
{
    // The device's outputs take the processor's outputs in order; processor outputs beyond the
    // device's go nowhere.
    const auto taken = juce::jmin (numOuts, processorOuts);

    // The first inputs feed the processor (one input feeds all of its inputs).
    std::array<const float*, 8> routedInputs {};
    // Limits the inputs to the size of the fixed array; device inputs past the eighth are not
    // passed on.
    const auto ins = juce::jmin (numIns, (int) routedInputs.size());

    // Blocks longer than announced at start go through in pieces the player was prepared for.
    for (int position = 0; position < numSamples && maxBlockSize > 0;)
    {
        const auto length = juce::jmin (maxBlockSize, numSamples - position);

        for (int i = 0; i < taken; ++i)
            routedOutputs[(size_t) i] = outputs[i] + position;
        // The spare channels need no position offset: their content is thrown away and a piece is
        // never longer than maxBlockSize. With one device output and two processor outputs, output
        // 0 goes to the device and output 1 to spare channel 1.
        for (int i = taken; i < processorOuts; ++i)
            routedOutputs[(size_t) i] = spareOutputs.getWritePointer (i);
        for (int i = 0; i < ins; ++i)
            routedInputs[(size_t) i] = inputs[i] + position;

        player.audioDeviceIOCallbackWithContext (routedInputs.data(), ins, routedOutputs.data(), processorOuts, length, context);
        position += length;
    }

    // Device outputs that nothing was written to must be silenced, or they would play whatever the
    // buffer held. With four device outputs and two processor outputs, 2 and 3 are cleared; with a
    // maxBlockSize of 0 the loop above is skipped, so clearing starts at 0.
    for (int i = maxBlockSize > 0 ? taken : 0; i < numOuts; ++i)
        juce::FloatVectorOperations::clear (outputs[i], numSamples);
}

void StndlPluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Called before the device's first block, under the device manager's callback lock.
    maxBlockSize = device->getCurrentBufferSizeSamples();
    // Both buffers are allocated here, so that the audio callback does not allocate. The minimum
    // of one channel and one sample keeps the spare buffer valid for a processor without outputs.
    routedOutputs.assign ((size_t) processorOuts, nullptr);
    spareOutputs.setSize (juce::jmax (1, processorOuts), juce::jmax (1, maxBlockSize));

    // Lives only for this call, in which the player reads the rate, block size and channel counts
    // and prepares the processor.
    ProcessorLayoutDevice layout (*device, processorIns, processorOuts);
    player.audioDeviceAboutToStart (&layout);
}

void StndlPluginHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
    // Also called when the device goes on its own (the JACK server's thread calls it as the
    // server ends): the message thread looks whether the device still runs.
    triggerAsyncUpdate();
}

void StndlPluginHolder::audioDeviceError (const juce::String& errorMessage)
{
    {
        const juce::ScopedLock sl (deviceErrorLock);
        // A later error replaces an earlier one not yet handled. The separate flag makes an error
        // with an empty text count as well.
        deviceError = errorMessage;
        deviceFailed = true;
    }

    triggerAsyncUpdate();
}

void StndlPluginHolder::handleAsyncUpdate()
{
    juce::String error;
    bool failed = false;
    {
        // Swapping with fresh values takes the note and clears it in one step. The lock is
        // released before the logging and closing below, so a device thread reporting an error is
        // not held up by them.
        const juce::ScopedLock sl (deviceErrorLock);
        std::swap (error, deviceError);
        std::swap (failed, deviceFailed);
    }

    // A device closed or replaced on purpose is gone or running again by now, and one opened
    // without channels never runs.
    auto* device = deviceManager.getCurrentAudioDevice();
    // The note has already been cleared, so an error from a device that is gone is not blamed on
    // the next one.
    if (device == nullptr)
        return;

    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto shouldRun = ! setup.inputChannels.isZero() || ! setup.outputChannels.isZero();
    // A reported error is acted on even if the device still claims to play. Without one, only a
    // device that has channels but is not playing counts as stopped.
    if (! failed && (device->isPlaying() || ! shouldRun))
        return;

    // Copied now because closing destroys the device, and the message below still needs its name.
    // An update posted by that closing finds no device and returns early.
    const auto name = device->getName();
    juce::Logger::writeToLog ("The audio device " + name + " (" + device->getTypeName() + ") "
                              + (error.isNotEmpty() ? "failed: " + error : juce::String ("stopped")));

    // Closed, the manager reports no device, and choosing it again opens it; its set-up and the
    // stored choice stay as they are.
    deviceManager.closeAudioDevice();
    // Tells the manager's change listeners that the device is gone.
    deviceManager.sendChangeMessage();

    processor->showOkMessageAsync ("The audio device \"" + name + "\" stopped. Choose one under Settings... > Audio.", nullptr);
}
} // namespace cmn
