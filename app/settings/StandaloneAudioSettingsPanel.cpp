#include "app/settings/StandaloneAudioSettingsPanel.h"

#include "app/settings/SettingsFile.h"
#include "ui/controls/CallbackComboProperty.h"
#include "ui/controls/ChannelToggleProperty.h"
#include "ui/controls/FindParentEditor.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/look/IconGlyphs.h"

#include <cmath>

namespace cmn
{
namespace
{
/** A rate or size as the lists show it: whole numbers without decimals ("44100"). */
juce::String numberText (double number)
{
    if (std::isfinite (number) && number == std::floor (number) && std::abs (number) < 1.0e15)
        return juce::String ((juce::int64) number);
    return juce::String (number);
}

/** The texts of the list that also appear in the filter, or all of them when none do. */
juce::StringArray filtered (const juce::StringArray& texts, const juce::StringArray& allowed, bool showAll)
{
    if (showAll)
        return texts;

    juce::StringArray kept;
    for (auto& text : texts)
        if (allowed.contains (text))
            kept.add (text);

    return kept.isEmpty() ? texts : kept;
}

using Rows = std::vector<std::unique_ptr<PropertiesPanelProperty>>;

/** A set-up stored by the device manager ("DEVICESETUP"), read as the manager reads it at start. */
juce::AudioDeviceManager::AudioDeviceSetup setupFromState (const juce::XmlElement& state)
{
    juce::AudioDeviceManager::AudioDeviceSetup result;
    const auto both = state.getStringAttribute ("audioDeviceName");
    result.inputDeviceName = both.isNotEmpty() ? both : state.getStringAttribute ("audioInputDeviceName");
    result.outputDeviceName = both.isNotEmpty() ? both : state.getStringAttribute ("audioOutputDeviceName");
    result.sampleRate = state.getDoubleAttribute ("audioDeviceRate", result.sampleRate);
    result.bufferSize = state.getIntAttribute ("audioDeviceBufferSize", result.bufferSize);
    result.inputChannels.parseString (state.getStringAttribute ("audioDeviceInChans", "11"), 2);
    result.outputChannels.parseString (state.getStringAttribute ("audioDeviceOutChans", "11"), 2);
    result.useDefaultInputChannels = ! state.hasAttribute ("audioDeviceInChans");
    result.useDefaultOutputChannels = ! state.hasAttribute ("audioDeviceOutChans");
    return result;
}
} // namespace

const juce::StringArray StandaloneAudioSettingsPanel::bufferSizeList { "16", "32", "64", "128", "256", "512", "1024", "2048" };
const juce::StringArray StandaloneAudioSettingsPanel::sampleRateList { "44100", "48000", "88200", "96000", "176400", "192000" };

StandaloneAudioSettingsPanel::StandaloneAudioSettingsPanel (juce::AudioDeviceManager& manager)
    : deviceManager (manager),
      inputMeter (manager, true),
      outputMeter (manager, false),
      settings (SettingsFile::getInstance())
{
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (panel);
    deviceManager.addChangeListener (this);

    refreshSetupFromDevice();
    updateDeviceProperties();

    showMoreInputs = setup.inputChannels.getHighestBit() > 8;
    showMoreOutputs = setup.outputChannels.getHighestBit() > 8;

    // Attaching notifies the listener, which rebuilds with the flags and the setting in force.
    showAllRates.addListener (this);
    showAllRates.referTo (settings->getTree().getPropertyAsValue (SettingsFile::showAllRatesKey, nullptr, false));
}

StandaloneAudioSettingsPanel::~StandaloneAudioSettingsPanel()
{
    cancelPendingUpdate();
    showAllRates.removeListener (this);
    deviceManager.removeChangeListener (this);
}

void StandaloneAudioSettingsPanel::updateDeviceProperties()
{
    const auto& types = deviceManager.getAvailableDeviceTypes(); // scans when needed
    const auto scrollY = panel.getViewport().getViewPositionY();
    panel.clear();

    auto* device = deviceManager.getCurrentAudioDevice();
    const auto showAll = (bool) showAllRates.getValue();

    Rows configuration;

    if (types.size() > 1)
    {
        juce::StringArray names;
        for (auto* type : types)
            names.add (type->getTypeName());

        configuration.push_back (std::make_unique<CallbackComboProperty> (
            "Device Type", names, deviceManager.getCurrentAudioDeviceType(), [this] (const juce::String& name)
            {
                deviceManager.setCurrentAudioDeviceType (name, true);
                // The new type opened its own devices: the old type's device names would be rejected.
                refreshSetupFromDevice();
                applySetup();
                rebuildLater();
            }));
    }

    if (device != nullptr)
    {
        const auto deviceRates = device->getAvailableSampleRates();
        juce::StringArray rates, sizes;
        for (auto rate : deviceRates)
            rates.add (numberText (rate));
        for (auto size : device->getAvailableBufferSizes())
            sizes.add (juce::String (size));

        rates = filtered (rates, sampleRateList, showAll);
        sizes = filtered (sizes, bufferSizeList, showAll);

        if (! deviceRates.contains (setup.sampleRate) && ! deviceRates.isEmpty())
            setup.sampleRate = deviceRates.getFirst();

        configuration.push_back (std::make_unique<CallbackComboProperty> (
            "Sample rate", rates, numberText (setup.sampleRate), [this] (const juce::String& text)
            {
                setup.sampleRate = text.getDoubleValue();
                applySetup();
            }));

        configuration.push_back (std::make_unique<CallbackComboProperty> (
            "Buffer size", sizes, juce::String (setup.bufferSize), [this] (const juce::String& text)
            {
                setup.bufferSize = text.getIntValue();
                applySetup();
            }));
    }

    if (! configuration.empty())
        panel.addSection ("Device Configuration", std::move (configuration));

    auto* type = deviceManager.getCurrentDeviceTypeObject();
    // With nothing open the list is read again: the one from the last scan may name devices
    // that went (a JACK server that ended) or lack ones that came.
    if (device == nullptr && type != nullptr)
        type->scanForDevices();

    const auto deviceNames = [type] (bool isInput) { return type != nullptr ? type->getDeviceNames (isInput) : juce::StringArray(); };
    // A device that is not open is not shown as chosen, so that choosing it opens it.
    const auto shownName = [device] (const juce::String& name) { return device != nullptr ? name : juce::String(); };

    Rows output;
    auto outputDevice = std::make_unique<CallbackComboPropertyWithTestButton> (
        "Output Device", deviceNames (false), shownName (setup.outputDeviceName), [this] (const juce::String& name)
        {
            setup.outputDeviceName = name;
            applySetup();
        });
    outputDevice->getTestButton().onClick = [this] { deviceManager.playTestSound(); };
    // Without an open device the test sound has nowhere to play.
    outputDevice->getTestButton().setEnabled (device != nullptr);
    outputDeviceRow = outputDevice.get();
    output.push_back (std::move (outputDevice));
    addChannelRows (output, false);
    panel.addSection ("Audio Output", std::move (output));

    Rows input;
    auto inputDevice = std::make_unique<CallbackComboProperty> (
        "Input Device", deviceNames (true), shownName (setup.inputDeviceName), [this] (const juce::String& name)
        {
            setup.inputDeviceName = name;
            applySetup();
        });
    inputDeviceRow = inputDevice.get();
    input.push_back (std::move (inputDevice));
    addChannelRows (input, true);
    panel.addSection ("Audio Input", std::move (input));

    // Each meter sits at the right end of its section's title strip.
    if (auto* section = panel.getSectionByName ("Audio Output"))
        section->addAndMakeVisible (outputMeter);
    if (auto* section = panel.getSectionByName ("Audio Input"))
        section->addAndMakeVisible (inputMeter);

    panel.getViewport().setViewPosition (0, scrollY);
    resized();
}

void StandaloneAudioSettingsPanel::addChannelRows (Rows& rows, bool isInput)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;

    const auto names = isInput ? device->getInputChannelNames() : device->getOutputChannelNames();
    auto& showMore = isInput ? showMoreInputs : showMoreOutputs;
    const juce::String kind = isInput ? "input" : "output";

    for (int k = 0; k < names.size(); ++k)
    {
        if (! showMore && k > 8)
        {
            rows.push_back (std::make_unique<PropertiesPanel::ActionComponent> ([this, &showMore]
            {
                showMore = true;
                rebuildLater();
            }, IconGlyphs::more, "Show more " + kind + " channels", false, false));
            return;
        }

        const auto& mask = isInput ? setup.inputChannels : setup.outputChannels;
        const auto name = names[k].length() == 1 ? (isInput ? "Input " : "Output ") + names[k] : names[k];

        rows.push_back (std::make_unique<ChannelToggleProperty> (name, mask[k], [this, isInput, k] (bool on)
        {
            auto& channels = isInput ? setup.inputChannels : setup.outputChannels;
            (isInput ? setup.useDefaultInputChannels : setup.useDefaultOutputChannels) = false;
            channels.setBit (k, on);
            limitToTwoChannels (channels, k);
            applySetup();
        }));
    }

    if (showMore && names.size() >= 9)
        rows.push_back (std::make_unique<PropertiesPanel::ActionComponent> ([this, &showMore]
        {
            showMore = false;
            rebuildLater();
        }, IconGlyphs::fewer, "Show fewer " + kind + " channels", false, false));
}

void StandaloneAudioSettingsPanel::applySetup()
{
    const auto previous = deviceManager.getAudioDeviceSetup();
    const auto hadDevice = deviceManager.getCurrentAudioDevice() != nullptr;

    const auto error = deviceManager.setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
    {
        reportRejectedSetup (error);

        // The manager closes the device when it rejects a set-up: bring back the one that worked.
        if (hadDevice && deviceManager.getCurrentAudioDevice() == nullptr)
            deviceManager.setAudioDeviceSetup (previous, true);
    }

    // The rows show what was applied: the manager may have chosen a nearby rate or size, or
    // kept the old set-up; a stale choice left in a box would make choosing it again do nothing.
    refreshSetupFromDevice();
    rebuildLater();
}

void StandaloneAudioSettingsPanel::refreshSetupFromDevice()
{
    setup = deviceManager.getAudioDeviceSetup();

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        setup.sampleRate = device->getCurrentSampleRate();
        setup.bufferSize = device->getCurrentBufferSizeSamples();
        return;
    }

    // A device that stopped leaves its set-up in the manager, but one that could not be opened
    // (at start, or when chosen) leaves none: then the last chosen set-up of this type is the one
    // a choice completes, so that choosing the output again brings its input back with it.
    if (setup.inputDeviceName.isEmpty() && setup.outputDeviceName.isEmpty())
        if (const auto chosen = deviceManager.createStateXml())
            if (chosen->getStringAttribute ("deviceType") == deviceManager.getCurrentAudioDeviceType())
                setup = setupFromState (*chosen);
}

juce::String StandaloneAudioSettingsPanel::chosenSetupText (const juce::AudioDeviceManager& manager)
{
    const auto chosen = manager.createStateXml();
    return chosen != nullptr ? chosen->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

void StandaloneAudioSettingsPanel::reportRejectedSetup (const juce::String& error)
{
    juce::Logger::writeToLog ("Audio device set-up rejected: " + error);

    if (auto* editor = findParentEditor (this))
        FullClientDialog::showMessage (*editor, "The audio device set-up could not be applied:\n" + error, "Okay");
}

void StandaloneAudioSettingsPanel::limitToTwoChannels (juce::BigInteger& mask, int keep)
{
    // With three or more bits set, at least two of them are not keep: the loop always ends.
    while (mask.countNumberOfSetBits() > 2)
    {
        for (int bit = mask.findNextSetBit (0); bit >= 0; bit = mask.findNextSetBit (bit + 1))
        {
            if (bit != keep)
            {
                mask.clearBit (bit);
                break;
            }
        }
    }
}

void StandaloneAudioSettingsPanel::rebuildLater()
{
    triggerAsyncUpdate();
}

void StandaloneAudioSettingsPanel::handleAsyncUpdate()
{
    updateDeviceProperties();
}

void StandaloneAudioSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceProperties();
}

void StandaloneAudioSettingsPanel::valueChanged (juce::Value&)
{
    updateDeviceProperties();
}

void StandaloneAudioSettingsPanel::resized()
{
    panel.setBounds (getLocalBounds());

    const auto place = [this] (DeviceManagerLevelMeter& meter, bool hasDeviceRow)
    {
        if (auto* section = dynamic_cast<PropertiesPanel::SectionComponent*> (meter.getParentComponent()); section != nullptr && hasDeviceRow)
            meter.setBounds (section->getContentX() + panel.contentWidth - 60, 12, 60, 6);
    };

    place (inputMeter, inputDeviceRow != nullptr);
    place (outputMeter, outputDeviceRow != nullptr);
}
} // namespace cmn
