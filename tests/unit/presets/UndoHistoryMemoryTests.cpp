#include <gtest/gtest.h>
#include "core/PluginStateManager.h"
#include "core/ZembrikProcessor.h"
#include "core/ProductPresetManager.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectsChain.h"
#include "effects/EffectRegistry.h"
#include "effects/InputProcessor.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "unit/presets/DriveParameter.h"
#include "host/PedalGraph.h"
#include "support/SanitizedRuntime.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <malloc.h>

#if KZ_SANITIZED_RUNTIME
// Every sanitizer's allocator counts its live bytes; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
/** The bytes the program holds on the heap now, the framework's and the C library's blocks too. */
size_t liveHeapBytes()
{
   #if KZ_SANITIZED_RUNTIME
    return __sanitizer_get_current_allocated_bytes();
   #else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
   #endif
}
} // namespace

// Every preset step and A/B switch stays in the undo history with the nodes it took out, kept
// as what rebuilds them (their type and state, shared with equal states kept before), and the
// preset records the switches keep are shared the same way: a thousand steps or switches at
// 2048-sample blocks hold a few MB more than ten (about 3 KB a step, 4 KB a switch), where whole
// nodes held 1.1 to 1.9 MB a change with their processing storage and 56 to 68 KB without it.
// Undo still reaches back over all of them, and the nodes it brings back are ready to play.
TEST (UndoHistoryMemory, AThousandStepsOrSwitchesHoldAFewMegabytesMoreThanTen)
{
    constexpr size_t boundPerChange = 5 * 1024; // 5 MB after a thousand
    // The bound is a change's: under a sanitizer's slower heap a hundred changes past the ten
    // show it as well as a thousand.
    constexpr int lastChange = KZ_SANITIZED_RUNTIME ? 110 : 1000;
    struct Road
    {
        const char* what;
        std::function<void (zbd::PresetManager&, ZembrikProcessor&)> setUp, change;
    };
    const Road roads[] = {
        { "preset steps",
          [] (zbd::PresetManager& manager, ZembrikProcessor& processor)
          {
              // A second preset that plays another sound: every step rebuilds the graph.
              kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 1.0f);
              kztest::setDriveParameter (processor, zbd::BigMuffDrive::numStagesId, 3.0f);
              ASSERT_TRUE (manager.saveUserPreset ("Fuzz Wall", "Leads"));
          },
          [] (zbd::PresetManager& manager, ZembrikProcessor&) { manager.selectAdjacentPreset (true); } },
        { "A/B switches",
          [] (zbd::PresetManager& manager, ZembrikProcessor& processor)
          {
              manager.switchABStates(); // B starts as a copy of A, and then gets its own sound
              kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 0.1f);
          },
          [] (zbd::PresetManager& manager, ZembrikProcessor&) { manager.switchABStates(); } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.what);
        ZembrikProcessor processor;
        processor.prepareToPlay (48000.0, 2048);
        auto& manager = static_cast<zbd::PresetManager&> (*processor.getPresetManager());
        road.setUp (manager, processor);
        ASSERT_FALSE (HasFatalFailure());

        const auto changeAndSettle = [&]
        {
            road.change (manager, processor);
            ASSERT_TRUE (kztest::dispatchPendingMessages());
        };
        for (int i = 0; i < 10; ++i)
            changeAndSettle();
        const auto afterTen = liveHeapBytes();

        // Stopped once past the bound: kept whole, the nodes of a thousand changes hold a gigabyte.
        const auto grownSince = [&] { const auto now = liveHeapBytes(); return now > afterTen ? now - afterTen : 0; };
        size_t grown = 0;
        int made = 10;
        while (made < lastChange && grown <= boundPerChange * (size_t) (made - 10))
        {
            changeAndSettle();
            if (++made % 50 == 0)
                grown = grownSince();
        }
        grown = grownSince();
        std::cout << road.what << ": " << (double) grown / (1024.0 * 1024.0) << " MB more after " << made << " changes than after 10, "
                  << (double) grown / (1024.0 * (made - 10)) << " KB a change" << std::endl;
        EXPECT_LT (grown, boundPerChange * (size_t) (made - 10)) << "after " << made << " changes";
        EXPECT_GE (processor.getUndoManager().getUndoDescriptions().size(), made) << "the undo history let changes go";

        // The nodes Undo brings back were prepared for their return: a block allocates nothing.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (processor.getUndoManager().undo());
        juce::AudioBuffer<float> block (2, 2048);
        juce::MidiBuffer midi;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                block.setSample (ch, i, 0.25f * std::sin ((float) i * 0.05f));
        const kztest::AllocationCounter allocations;
        processor.processBlock (block, midi);
        EXPECT_EQ (allocations.count(), 0u) << "allocations in the block after the undo";
    }
}

namespace
{
/** A graph of one node of every type in a row, each parameter away from its default. */
std::unique_ptr<juce::XmlElement> everyTypeInARow()
{
    auto state = std::make_unique<juce::XmlElement> ("effect_chain");
    const auto& types = zbd::EffectRegistry::getInstance().getDescriptors();
    int index = 0, turned = 0;
    for (const auto& type : types)
    {
        auto node = zbd::EffectRegistry::getInstance().create (type.first, nullptr);
        for (auto* parameter : node->getParameters().processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() != zbd::EffectBase::onOffId)
                ranged->setValueNotifyingHost (0.3f + 0.4f * std::fmod (0.618f * (float) ++turned, 1.0f));
        node->setPosition ({ 40.0f * (float) index, 12.5f });

        auto* element = state->createNewChildElement ("effect");
        element->setAttribute ("uid", type.first);
        element->setAttribute ("inst", 0);
        element->setAttribute ("name", node->getName());
        element->addChildElement (node->getStateXml().release());
        auto* port = element->createNewChildElement ("port_0");
        port->setAttribute ("connection_0", ++index < (int) types.size() ? index : -1);
        port->setAttribute ("connection_end_0", 0);
    }
    auto* input = state->createNewChildElement ("effect");
    input->setAttribute ("uid", zbd::InputProcessor::uid);
    auto* port = input->createNewChildElement ("port_0");
    port->setAttribute ("connection_0", 0);
    port->setAttribute ("connection_end_0", 0);
    return state;
}

std::vector<float> render (ZembrikProcessor& processor, int blocks)
{
    std::vector<float> out;
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                block.setSample (ch, i, 0.4f * std::sin ((float) (b * 256 + i) * 0.031f) + 0.1f * std::sin ((float) (b * 256 + i) * 0.17f));
        processor.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 256);
    }
    return out;
}
} // namespace

// A node of every type goes into the undo history with a preset load and comes back with its
// undo: the graph's state is the one it had, and it plays exactly as the same graph loaded afresh
// in another instance.
TEST (UndoHistoryMemory, EveryNodeTypeComesBackFromTheUndoHistoryAsItWent)
{
    const auto state = everyTypeInARow();
    const auto preset = std::make_shared<const kvb::Preset> ("Every Type", "User", state.get(), "", juce::File());

    ZembrikProcessor stepped, fresh;
    for (auto* p : { &stepped, &fresh })
    {
        p->prepareToPlay (48000.0, 256);
        p->getPresetManager()->loadPreset (preset, &p->getUndoManager());
        ASSERT_TRUE (kztest::dispatchPendingMessages());
    }
    auto& chain = stepped.getEffectsChain();
    ASSERT_EQ (chain.getEffects().size(), (int) zbd::EffectRegistry::getInstance().getDescriptors().size());
    const auto loaded = chain.createStateXml (true);

    auto* manager = stepped.getPresetManager();
    manager->loadPreset (manager->getDefaultPreset(), &stepped.getUndoManager());
    ASSERT_TRUE (kztest::dispatchPendingMessages());
    ASSERT_FALSE (chain.createStateXml (true)->isEquivalentTo (loaded.get(), false));
    ASSERT_TRUE (stepped.getUndoManager().undo());
    ASSERT_TRUE (kztest::dispatchPendingMessages());

    const auto back = chain.createStateXml (true);
    EXPECT_TRUE (back->isEquivalentTo (loaded.get(), false)) << back->toString() << "\nwanted\n" << loaded->toString();

    // Past the fades of the two loads: the circuits' own sound.
    const auto heard = render (stepped, 64), wanted = render (fresh, 64);
    double difference = 0.0, level = 0.0;
    for (size_t i = 32 * 256; i < heard.size(); ++i)
    {
        difference += juce::square ((double) heard[i] - (double) wanted[i]);
        level += juce::square ((double) wanted[i]);
    }
    ASSERT_GT (level, 1.0e-3) << "the row plays something";
    EXPECT_LT (10.0 * std::log10 ((difference + 1.0e-30) / level), -120.0);
}

// A host loads its two kept states, one after the other, hundreds of times: each load empties
// the undo history and takes out the nodes it replaces, so the heap after hundreds of loads is
// where it was after ten. One state names a preset whose graph neither of them plays.
TEST (UndoHistoryMemory, HundredsOfHostStateLoadsHoldNoMoreThanTen)
{
    constexpr int lastLoad = KZ_SANITIZED_RUNTIME ? 110 : 400;
    ZembrikProcessor processor;
    processor.prepareToPlay (48000.0, 2048);

    const auto playing = processor.getStateManager().createStateXml();
    juce::XmlElement other (*playing);
    auto* presetChain = other.getChildByName ("Preset_State")->getChildByName ("Preset")->getChildByName ("effect_chain");
    ASSERT_NE (presetChain, nullptr);
    kztest::putClipperForDrive (*presetChain);
    // The state's own graph: the drive with Sustain turned up.
    auto* drive = kztest::driveIn (*other.getChildByName ("effect_chain"));
    ASSERT_NE (drive, nullptr);
    for (auto* param : drive->getChildByName ("Parameters")->getChildIterator())
        if (param->getStringAttribute ("id") == "sustain")
            param->setAttribute ("value", 1.0);
    const juce::String texts[] = { other.toString(), playing->toString() };

    int made = 0;
    const auto load = [&]
    {
        const auto& text = texts[made++ % 2];
        processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        ASSERT_TRUE (kztest::dispatchPendingMessages());
    };
    while (made < 10)
        load();
    const auto afterTen = liveHeapBytes();
    while (made < lastLoad)
        load();
    const auto now = liveHeapBytes();
    const auto grown = now > afterTen ? now - afterTen : 0;
    std::cout << "host state loads: " << (double) grown / 1024.0 << " KB more after " << made << " loads than after 10" << std::endl;
    EXPECT_LT (grown, (size_t) 1024 * 1024) << "after " << made << " loads";
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}
