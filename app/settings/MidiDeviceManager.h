#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace cmn
{
/** A processor's register of MIDI devices: the system's MIDI inputs and outputs, the devices
    enabled per port, and a collector per port for messages that arrive from enabled inputs.
    The enabled ports are written into the shared settings tree. */
class MidiDeviceManager : public juce::ChangeListener,
                          public juce::AsyncUpdater,
                          public juce::MidiInputCallback
{
public:
    MidiDeviceManager();
    ~MidiDeviceManager() override;

    /** Re-reads the system's MIDI inputs and outputs. */
    void refreshDeviceLists();

    /** The system's MIDI inputs and outputs as last read, in the framework's order. */
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() const;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() const;

    /** Stores the rate for new collectors and resets every collector to it (from prepareToPlay). */
    void setSampleRate (double newSampleRate);

    /** The collector of a port; nullptr before its first message. */
    juce::MidiMessageCollector* getCollector (int port) const;

    /** A MIDI buffer for work on the audio side, with room for 2048 bytes from the start. */
    juce::MidiBuffer& getScratchBuffer() noexcept { return scratchBuffer; }
    /** The buffer of a port's events; port 0 has one with room for 2048 bytes from the start,
        other ports have none (nullptr). */
    juce::MidiBuffer* getPortBuffer (int port) noexcept;

    /** The virtual MIDI input and output of the manager (not owned); nothing here creates
        virtual devices, so both are null. */
    juce::MidiInput* getVirtualInput() const noexcept { return virtualInput; }
    juce::MidiOutput* getVirtualOutput() const noexcept { return virtualOutput; }

    /** Writes the enabled ports into the settings tree's port lists, where those exist. */
    void saveEnabledPorts();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    static constexpr int bufferBytes = 2048;

    juce::AudioDeviceManager* deviceManager = nullptr;
    double sampleRate = 44100.0;
    juce::MidiBuffer scratchBuffer;
    std::unordered_map<int, juce::MidiBuffer> portBuffers;
    // Collectors are created on the MIDI input thread and reset from prepareToPlay.
    mutable std::mutex collectorsMutex;
    std::map<int, std::unique_ptr<juce::MidiMessageCollector>> portCollectors;
    std::map<int, std::vector<std::unique_ptr<juce::MidiInput>>> enabledInputs;
    std::map<int, std::vector<std::unique_ptr<juce::MidiOutput>>> enabledOutputs;
    juce::MidiInput* virtualInput = nullptr;
    juce::MidiOutput* virtualOutput = nullptr;
    mutable std::mutex deviceListMutex;
    juce::Array<juce::MidiDeviceInfo> availableInputs;
    juce::Array<juce::MidiDeviceInfo> availableOutputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDeviceManager)
};
} // namespace cmn
