#include <gtest/gtest.h>

#include "app/settings/MidiDeviceManager.h"
#include "app/settings/SettingsFile.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/settings/SettingsTestSupport.h"

TEST (MidiDeviceManager, ListsTheSystemsPortsAndKeepsTheSettingsTreeValid)
{
    kztest::TempConfigFolder config;
    auto settings = cmn::SettingsFile::getInstance();

    {
        cmn::MidiDeviceManager manager;
        EXPECT_EQ (manager.getAvailableInputs(), juce::MidiInput::getAvailableDevices());
        EXPECT_EQ (manager.getAvailableOutputs(), juce::MidiOutput::getAvailableDevices());

        // A message from a device that belongs to no port is ignored: no collector appears for
        // any port. The stand-in is never opened; only its address is compared with the ports'.
        alignas (juce::MidiInput) unsigned char standIn[sizeof (juce::MidiInput)] {};
        manager.handleIncomingMidiMessage (reinterpret_cast<juce::MidiInput*> (standIn), juce::MidiMessage::noteOn (1, 60, 0.5f));
        for (int port : { -1, 0, 1 })
            EXPECT_EQ (manager.getCollector (port), nullptr) << port;
        manager.setSampleRate (48000.0);
    }
    // Without port lists in the tree, nothing is written.
    EXPECT_FALSE (settings->getTree().getChildWithName (cmn::SettingsFile::midiInputPortsType).isValid());

    // Existing port lists are emptied (no device is enabled) and stay valid children.
    juce::ValueTree inputs (cmn::SettingsFile::midiInputPortsType);
    inputs.appendChild (juce::ValueTree ("MidiPort", { { "Name", "gone" }, { "Port", 0 } }), nullptr);
    settings->getTree().appendChild (inputs, nullptr);
    settings->getTree().appendChild (juce::ValueTree (cmn::SettingsFile::midiOutputPortsType), nullptr);
    {
        cmn::MidiDeviceManager manager;
    }
    EXPECT_EQ (inputs.getNumChildren(), 0);

    kztest::dispatchPendingMessages(); // the posted save
    settings.reset();
    settings = cmn::SettingsFile::getInstance();
    EXPECT_EQ (settings->loadState, cmn::settingsLoaded);
    EXPECT_TRUE (settings->getTree().getChildWithName (cmn::SettingsFile::midiInputPortsType).isValid());
}

TEST (MidiDeviceManager, BuffersAreReservedAndVirtualDevicesUnsetAtConstruction)
{
    kztest::TempConfigFolder config;
    cmn::MidiDeviceManager manager;
    ASSERT_NE (manager.getPortBuffer (0), nullptr);
    EXPECT_EQ (manager.getPortBuffer (1), nullptr);
    EXPECT_EQ (manager.getVirtualInput(), nullptr);
    EXPECT_EQ (manager.getVirtualOutput(), nullptr);

    // Both buffers take a block's worth of events (2048 bytes) without allocating.
    for (auto* buffer : { &manager.getScratchBuffer(), manager.getPortBuffer (0) })
    {
        EXPECT_TRUE (buffer->isEmpty());
        const auto note = juce::MidiMessage::noteOn (1, 60, 0.5f);
        kztest::AllocationCounter allocations;
        for (int i = 0; i < 2048 / 9; ++i) // nine bytes an event
            buffer->addEvent (note, i);
        EXPECT_EQ (allocations.count(), 0u);
        buffer->clear();
    }
}
