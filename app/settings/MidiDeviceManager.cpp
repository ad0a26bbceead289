/*
 * Tracks the system's MIDI devices and sorts incoming messages into one collector per port. A
 * message is matched to its port by the device object that sent it, and the port's collector is
 * made on first use at the current sample rate. Two mutexes keep apart the device lists and the
 * collectors together with the sample rate, so reading devices does not hold up incoming messages.
 * The enabled devices are written to the shared settings tree on an asynchronous update and again
 * on destruction.
 */
#include "app/settings/MidiDeviceManager.h"
#include "app/settings/SettingsFile.h"
#include "core/AppAdapterImpl.h"

namespace cmn
{
namespace
{
    const juce::Identifier midiPortType { "MidiPort" };
    const juce::Identifier nameKey { "Name" };
    const juce::Identifier portKey { "Port" };
}

MidiDeviceManager::MidiDeviceManager()
{
    // Device-list changes of the standalone program's devices, when they are already open.
    deviceManager = AppAdapterImpl::getInstance().getAudioDeviceManager();
    if (deviceManager != nullptr)
        deviceManager->addChangeListener (this);

    refreshDeviceLists();

    // Reserved up front, so that filling them on the audio side does not allocate.
    scratchBuffer.ensureSize (bufferBytes);
    portBuffers[0].ensureSize (bufferBytes);
}

MidiDeviceManager::~MidiDeviceManager()
{
    // Only while the program still publishes it is the device manager known to be alive.
    if (deviceManager != nullptr && deviceManager == AppAdapterImpl::getInstance().getAudioDeviceManager())
        deviceManager->removeChangeListener (this);

    // A waiting update is dropped because the save that follows does its work at once.
    cancelPendingUpdate();
    saveEnabledPorts();
}

void MidiDeviceManager::refreshDeviceLists()
{
    // The system is queried before the lock is taken, so readers of the old lists wait only for
    // the two moves.
    auto inputs = juce::MidiInput::getAvailableDevices();
    auto outputs = juce::MidiOutput::getAvailableDevices();

    const std::lock_guard<std::mutex> lock (deviceListMutex);
    availableInputs = std::move (inputs);
    availableOutputs = std::move (outputs);
}

juce::Array<juce::MidiDeviceInfo> MidiDeviceManager::getAvailableInputs() const
{
    const std::lock_guard<std::mutex> lock (deviceListMutex);
    return availableInputs;
}

juce::Array<juce::MidiDeviceInfo> MidiDeviceManager::getAvailableOutputs() const
{
    const std::lock_guard<std::mutex> lock (deviceListMutex);
    return availableOutputs;
}

void MidiDeviceManager::setSampleRate (double newSampleRate)
{
    // The rate and the collectors change under one lock, so a collector created at the same moment
    // gets either the new rate or this reset, and none keeps the old rate.
    const std::lock_guard<std::mutex> lock (collectorsMutex);
    sampleRate = newSampleRate;
    for (auto& [port, collector] : portCollectors)
        collector->reset (newSampleRate);
}

juce::MidiMessageCollector* MidiDeviceManager::getCollector (int port) const
{
    const std::lock_guard<std::mutex> lock (collectorsMutex);
    auto it = portCollectors.find (port);
    // The pointer is used after the lock is released. That holds because collectors are reset in
    // place and stay in the map until the manager is destroyed.
    return it != portCollectors.end() ? it->second.get() : nullptr;
}

juce::MidiBuffer* MidiDeviceManager::getPortBuffer (int port) noexcept
{
    // A lookup with find leaves the map unchanged for an unknown port, where the index operator
    // would insert a buffer and allocate.
    auto it = portBuffers.find (port);
    return it != portBuffers.end() ? &it->second : nullptr;
}

void MidiDeviceManager::changeListenerCallback (juce::ChangeBroadcaster*) { refreshDeviceLists(); }

void MidiDeviceManager::handleAsyncUpdate() { saveEnabledPorts(); }

void MidiDeviceManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    if (source == nullptr)
        return;

    const auto port = [&]
    {
        for (auto& [p, devices] : enabledInputs)
            for (auto& device : devices)
                if (device.get() == source)
                    return p;
        // The value -1 stands for a device that is not enabled on a port; its message is dropped
        // below.
        return -1;
    }();

    if (port < 0)
        return;

    const std::lock_guard<std::mutex> lock (collectorsMutex);
    // The index operator adds an empty slot for a port's first message. The new collector must be
    // reset to a rate before it takes messages.
    auto& collector = portCollectors[port];
    if (collector == nullptr)
    {
        collector = std::make_unique<juce::MidiMessageCollector>();
        collector->reset (sampleRate);
    }
    collector->addMessageToQueue (message);
}

void MidiDeviceManager::saveEnabledPorts()
{
    auto settings = SettingsFile::getInstance();

    const auto writePorts = [&] (const juce::Identifier& type, const auto& enabled)
    {
        auto list = settings->getTree().getChildWithName (type);
        // Old entries go first, so devices no longer enabled disappear and repeated saves add no
        // duplicates.
        if (list.isValid())
            list.removeAllChildren (nullptr);

        for (auto& [port, devices] : enabled)
        {
            if (port < 0)
                continue;

            for (auto& device : devices)
            {
                // Each device gets its own entry: two devices on port 0 give two entries with the
                // same port number and different names.
                juce::ValueTree entry (midiPortType);
                entry.setProperty (nameKey, device->getName(), nullptr);
                entry.setProperty (portKey, port, nullptr);
                if (list.isValid())
                    list.appendChild (entry, nullptr);
            }
        }
    };

    writePorts (SettingsFile::midiOutputPortsType, enabledOutputs);
    writePorts (SettingsFile::midiInputPortsType, enabledInputs);
}
} // namespace cmn
