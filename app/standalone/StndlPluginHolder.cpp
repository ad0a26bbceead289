#include "app/standalone/StndlPluginHolder.h"

#include "core/AppAdapterImpl.h"
#include "core/ZembrikProcessor.h"

namespace cmn
{
//==============================================================================
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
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

    for (int position = 0; position < numSamples;)
    {
        const auto blockLength = juce::jmin (maximumSize, numSamples - position);

        for (int i = 0; i < numIns; ++i)
            storedInputChannels[(size_t) i] = inputs[i] + position;
        for (int i = 0; i < numOuts; ++i)
            storedOutputChannels[(size_t) i] = outputs[i] + position;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), numIns, storedOutputChannels.data(), numOuts,
                                                blockLength, context);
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
                                      const juce::Array<PluginInOuts>& channels)
    : settings (settingsToUse),
      ownsSettings (takeOwnership),
      channelConfiguration (channels)
{
    createPlugin();

    const auto inputs = channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                                       : (int) channelConfiguration[0].numIns;
    init (inputs > 0, preferredDefaultDeviceName);
}

StndlPluginHolder::~StndlPluginHolder()
{
    savePluginState();

    if (processor != nullptr)
        processor->suspendProcessing (true);

    stopPlaying();
    processor.reset();

    shutDownAudioDevices();
    AppAdapterImpl::getInstance().setAudioDeviceManager (nullptr);

    if (ownsSettings)
        delete settings;
}

void StndlPluginHolder::createPlugin()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto created = std::make_unique<ZembrikProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor = std::move (created);
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100.0, 512);
}

void StndlPluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback (this);
    registered = true;

    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName, options.get());

    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        juce::Logger::writeToLog ("No audio device could be opened at start");
        // Posted: the editor that shows it is built after the holder.
        processor->showOkMessageAsync ("No audio device could be opened. Choose one under Settings... > Audio.", nullptr);
    }

    reloadPluginState();
    player.setProcessor (processor.get());
    AppAdapterImpl::getInstance().setAudioDeviceManager (&deviceManager);
}

void StndlPluginHolder::setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                           const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;
    if (settings != nullptr)
        savedState = juce::parseXML (settings->getValue (audioSetupKey));

    auto ins = channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels() : (int) channelConfiguration[0].numIns;
    auto outs = channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels() : (int) channelConfiguration[0].numOuts;
    if (ins == 0 && outs == 0)
        outs = processor->isMidiEffect() ? 1 : 0;

    const auto* state = savedState != nullptr && savedState->hasTagName ("DEVICESETUP") ? savedState.get() : nullptr;

    // A device that cannot be opened leaves the program without audio; the caller reports it.
    deviceManager.initialise (enableAudioInput ? ins : 0, outs, state, true, preferredDefaultDeviceName, preferredSetupOptions);
}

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

    const auto xml = deviceManager.createStateXml();
    settings->setValue (audioSetupKey, xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                      : juce::String());
}

void StndlPluginHolder::shutDownAudioDevices()
{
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
    player.audioDeviceIOCallbackWithContext (inputs, numIns, outputs, numOuts, numSamples, context);
}

void StndlPluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
}

void StndlPluginHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
}
} // namespace cmn
