/*
 * Checks how the product's three forwarded host parameters find and lose their node parameters
 * while an effect chain is edited. The fixture puts a forwarding manager on a bare host processor
 * and a chain; a test then adds, removes, undoes or restores nodes and reads back each proxy's
 * name, target and value. Edits share one undo manager, so undoing a removal or restore must bring
 * the bindings back as well. The last two tests build a whole processor instead, to cover slider
 * attachments, saves, preset steps and A/B switches.
 */
#include <gtest/gtest.h>
#include "core/ZembrikProcessor.h"
#include "core/ProductPresetManager.h"
#include "core/StateBlob.h"
#include "effects/EffectsChain.h"
#include "support/ChainFixture.h"
#include "support/TestNodes.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include <thread>

using kztest::ParamNode;

namespace
{
// The tests expect volumeParam to follow the second cleanGainUid node (instance 1), and toneParam
// and sustainParam the first node (instance 0) of toneUid and driveUid. A gateUid node is bound to
// no proxy, which makes it the neutral case.
const juce::String cleanGainUid = "2014CA72-561A-4B6C-8063-1AE49A46906F";
const juce::String toneUid = "FAD8DF73-921A-405F-94F7-495C48440AA5";
const juce::String driveUid = "B3611F91-7CE6-484D-A065-B1A6A030CDF4";
const juce::String gateUid = "6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9";

/** The product's forwarding manager on a chain of its own, with a host that counts info updates. */
struct ForwardedControls : ::testing::Test, kztest::ChainFixture, juce::AudioProcessorListener
{
    // Member initialisers run before this body, so nothing sent while the manager is being built
    // is counted.
    ForwardedControls()
    {
        host.addListener (this);
    }
    ~ForwardedControls() override
    {
        // The manager goes while the host and the chain it was built on still exist, and while the
        // listener is still registered.
        manager.reset();
        host.removeListener (this);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { infoUpdates += d.parameterInfoChanged ? 1 : 0; }

    // The node goes in as an undoable edit, and its parameter gets the same undo manager. The
    // chain side takes ownership; the returned pointer is only for looking at the node.
    ParamNode* addNode (const juce::String& uid, const juce::String& parameterId)
    {
        return addAsEdit (std::make_unique<ParamNode> (uid, parameterId, &main.undo));
    }

    void removeNode (zbd::EffectBase* node) { removeAsEdit (node); }

    // The lookup gives null for an unknown id and the result is dereferenced unchecked, so pass
    // only one of the three ids in the table.
    kvb::ForwardingParameter& proxy (const juce::String& id) { return *manager->findForwardingParameter (id); }
    juce::String nameOf (const juce::String& id) { return proxy (id).getName (100); }

    // The host must stay declared before the manager, whose initialiser takes a reference to it.
    zbd::JuceProcWrapper host { "host" };
    std::unique_ptr<ZembrikProcessor::ParamForwardManager> manager = std::make_unique<ZembrikProcessor::ParamForwardManager> (host, chain);
    int infoUpdates = 0;
};
} // namespace

TEST_F (ForwardedControls, ThreeUnusedHostParametersInTableOrder)
{
    ASSERT_EQ (host.getParameters().size(), 3);
    const char* ids[] = { "volumeParam", "toneParam", "sustainParam" };
    for (int i = 0; i < 3; ++i)
    {
        auto* p = dynamic_cast<kvb::ForwardingParameter*> (host.getParameters()[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), ids[i]);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), "Unused");
    }
}

TEST_F (ForwardedControls, RowsBindToTheirNodeTypeAndInstance)
{
    auto* gain0 = addNode (cleanGainUid, "gain");
    // Instance numbers count per node type from 0, so it takes a second clean gain to reach
    // instance 1.
    EXPECT_EQ (nameOf ("volumeParam"), "Unused") << "the clean gain with instance 0 is not the volume";
    auto* gain1 = addNode (cleanGainUid, "gain");
    EXPECT_EQ (nameOf ("volumeParam"), "Volume");
    EXPECT_EQ (proxy ("volumeParam").getTarget(), gain1->parameter ("gain"));

    auto* tone0 = addNode (toneUid, "tone");
    addNode (toneUid, "tone");
    // The first tone node has instance 0 and keeps the binding when a second one arrives.
    EXPECT_EQ (proxy ("toneParam").getTarget(), tone0->parameter ("tone"));

    infoUpdates = 0;
    // This node still takes drive instance 0, so the next drive gets instance 1 and misses the row
    // although it does have "sustain".
    addNode (driveUid, "level"); // no "sustain" to forward
    EXPECT_EQ (nameOf ("sustainParam"), "Unused");
    // An edit that changes no binding must not make the host refresh its parameter info.
    EXPECT_EQ (infoUpdates, 0);
    auto* drive = addNode (driveUid, "sustain");
    EXPECT_EQ (nameOf ("sustainParam"), "Unused") << "the drive with instance 1 is not forwarded";
    juce::ignoreUnused (gain0, drive);
}

TEST_F (ForwardedControls, RemovingANodeUnbindsOnlyWhatWasBoundToIt)
{
    auto* gate = addNode (gateUid, "threshold");
    addNode (cleanGainUid, "gain");
    auto* gain1 = addNode (cleanGainUid, "gain");
    addNode (toneUid, "tone");
    addNode (driveUid, "sustain");

    removeNode (gate);
    for (auto* id : { "volumeParam", "toneParam", "sustainParam" })
        EXPECT_NE (nameOf (id), "Unused") << id;

    // Reset here so that the count covers only the removal of the bound gain.
    infoUpdates = 0;
    removeNode (gain1);
    EXPECT_EQ (nameOf ("volumeParam"), "Unused");
    EXPECT_EQ (nameOf ("toneParam"), "Tone");
    EXPECT_EQ (nameOf ("sustainParam"), "Sustain");
    EXPECT_EQ (infoUpdates, 1);

    // Back with the smallest free instance number, 1 again, so bound again.
    main.undo.undo();
    // The first clean gain still holds 0, which leaves 1 as the smallest free number.
    EXPECT_EQ (gain1->getInstanceNumber(), 1);
    EXPECT_EQ (proxy ("volumeParam").getTarget(), gain1->parameter ("gain"));
}

TEST_F (ForwardedControls, ProxiesAndNodeParametersMoveTogether)
{
    addNode (cleanGainUid, "gain");
    auto* gain = addNode (cleanGainUid, "gain")->parameter ("gain");
    auto& volume = proxy ("volumeParam");

    volume.setValueNotifyingHost (0.8f);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.8f);
    gain->setValueNotifyingHost (0.3f);
    EXPECT_FLOAT_EQ (volume.getValue(), 0.3f);
    // Compared at a fixed normalised 0.5, so the current value of 0.3 plays no part.
    EXPECT_EQ (volume.getText (0.5f, 100), gain->getText (0.5f, 100));
}

TEST_F (ForwardedControls, HostValuesFromTheAudioThreadAllocateNothingAndReachTheNode)
{
    addNode (cleanGainUid, "gain");
    auto* gain = addNode (cleanGainUid, "gain")->parameter ("gain");
    auto& volume = proxy ("volumeParam");
    // A plain integer is enough: only the audio thread writes it, and each join orders that write
    // before the next round and the final read.
    std::size_t allocations = 0;

    for (int round = 0; round < 10; ++round)
    {
        // Each round starts from an idle loop, whose empty queue has given its storage back.
        kztest::runMessageLoopFor (5);

        // Alternating values make every round a real change; writing the value already held would
        // leave nothing to pass on.
        const auto value = round % 2 == 0 ? 0.25f : 0.75f;
        // Made before the thread starts, which keeps its own setup out of the counted stretch.
        const kztest::Awaited reached ([&] { return std::abs (gain->getValue() - value) < 1e-6f; });
        std::thread audio ([&]
        {
            kztest::AllocationCounter counter;
            volume.setValue (value);
            allocations += counter.count();
        });
        // The message thread is blocked here, so setValue has to finish without any help from it.
        audio.join();
        EXPECT_TRUE (reached.runMessageLoopUntilTrue()) << round;
    }
    EXPECT_EQ (allocations, 0u);
}

TEST_F (ForwardedControls, ARangeHandedToAHostThreadOutlivesTheNodeItCameFrom)
{
    addNode (cleanGainUid, "gain");
    auto* gain1 = addNode (cleanGainUid, "gain");

    // The framework converts a host value with the range it was handed, after the read has
    // returned; meanwhile the message thread may unbind and free the node.
    const auto& range = proxy ("volumeParam").getNormalisableRange();
    // The removed node would live on in the undo history; clearing that is what really frees it.
    removeNode (gain1);
    main.undo.clearUndoHistory();

    // Fills freed memory with 0xff in blocks of 16 to 1039 bytes, each size three or four times,
    // so a range left inside the freed node would very likely read back as garbage.
    std::vector<std::vector<unsigned char>> reuse;
    for (int i = 0; i < 4000; ++i)
        reuse.emplace_back ((size_t) (16 + i % 1024), (unsigned char) 0xff);

    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 10.0f);
    // The range is linear, so half of 0 to 10 is 5.
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.5f), 5.0f);

    // Binding again to a parameter with the same law adds no further copy.
    addNode (cleanGainUid, "gain");
    // The first clean gain kept instance 0, so the new node takes 1 and is bound.
    EXPECT_EQ (proxy ("volumeParam").getName (100), "Volume");
    // Compares addresses, not contents: the earlier copy itself has to be used again.
    EXPECT_EQ (&proxy ("volumeParam").getNormalisableRange(), &range);
}

TEST_F (ForwardedControls, ARestoreRebindsAndTellsTheHostOnce)
{
    addNode (cleanGainUid, "gain");
    addNode (cleanGainUid, "gain");
    // An empty chain, so the restore takes out both gains.
    const auto xml = juce::parseXML ("<effect_chain/>");
    infoUpdates = 0;
    EXPECT_TRUE (chain.restoreState (&main.undo, *xml, {}, false));
    EXPECT_EQ (nameOf ("volumeParam"), "Unused");
    // The whole restore counts as one change for the host, however many nodes it replaces.
    EXPECT_EQ (infoUpdates, 1);

    infoUpdates = 0;
    // The restore was recorded as an edit, so one undo brings both gains back and with them
    // instance 1.
    main.undo.undo();
    EXPECT_EQ (nameOf ("volumeParam"), "Volume");
}

TEST (ZembrikProcessorForwarding, AttachmentsLookForwardedIdsUpFirst)
{
    ZembrikProcessor processor;
    auto* forwarding = processor.getForwardingManager();
    ASSERT_NE (forwarding, nullptr);
    // The forwarded parameters come last, so the main ones number the total less three.
    const auto numMain = processor.getParameters().size() - 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (processor.getParameters()[numMain + i], forwarding->getParameters()[i]) << "after the main parameters";

    juce::Slider slider;
    // The slider is declared first so that the attachment, which refers to it, is destroyed before
    // it.
    std::unique_ptr<cmn::FlaggedParameterAttachment::SliderAttachment> volume (processor.createSliderAttachment ("volumeParam", slider));
    ASSERT_NE (volume, nullptr);
    juce::Slider mainSlider;
    // This id is not a forwarded one, so the lookup has to go on to the main parameters.
    std::unique_ptr<cmn::FlaggedParameterAttachment::SliderAttachment> out (processor.createSliderAttachment ("out_level", mainSlider));
    ASSERT_NE (out, nullptr);
}

// A host writes Sustain on a thread of its own; before the plug-in's message thread has run, a
// save holds the host's value, a preset step made then is undone to it, and an A/B switch made
// then comes back to it. The node's parameter
// takes the value at once, its tree (which a save and the step's undo record copy) only once told.
TEST (ZembrikProcessorForwarding, ASaveAPresetStepOrAnABSwitchRightAfterAHostsValueHoldsIt)
{
    ZembrikProcessor processor;
    auto& presets = dynamic_cast<zbd::PresetManager&> (*processor.getPresetManager());
    ASSERT_TRUE (presets.saveUserPreset ("Lead", "", nullptr));
    const auto lead = presets.getCurrentPreset();
    const auto fallback = presets.getDefaultPreset();
    auto* sustain = processor.getForwardingManager()->findForwardingParameter ("sustainParam");
    ASSERT_NE (sustain, nullptr);
    // The processor's starting chain must already bind Sustain, or the rest would test an inert
    // proxy.
    ASSERT_EQ (sustain->getName (100), "Sustain");
    auto& undo = processor.getUndoManager();

    // Reads the value from a real save, so it sees what the tree holds and not just the live
    // parameter. If no matching drive is found it returns -1, outside the 0 to 1 range, and the
    // comparison fails.
    const auto savedSustain = [&processor]
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto document = juce::parseXML (kvb::readStateText (saved.getData(), saved.getSize()));
        if (auto* chain = document != nullptr ? document->getChildByName ("effect_chain") : nullptr)
            for (auto* effect : chain->getChildWithTagNameIterator ("effect"))
                if (effect->getStringAttribute ("uid") == driveUid)
                    if (auto* p = effect->getChildByName ("Parameters")->getChildByAttribute ("id", "sustain"))
                        return (float) p->getDoubleAttribute ("value");
        return -1.0f;
    };

    for (const auto hostValue : { 0.2f, 0.9f, 0.35f })
    {
        SCOPED_TRACE ("the host sets " + juce::String (hostValue));
        // Each round starts from the same preset with an empty history, and the loop runs so that
        // updates still posted from the last round cannot land in this one.
        presets.loadPreset (fallback, nullptr);
        undo.clearUndoHistory();
        kztest::runMessageLoopFor (30);
        const auto presetValue = sustain->getValue();
        // The host's value must be clearly different from the preset's, or a lost value would look
        // the same as a kept one.
        ASSERT_GT (std::abs (presetValue - hostValue), 0.1f);

        // From here to the end of the round no message loop runs, so the save, the step and the
        // switch must each fetch the pending value themselves.
        std::thread host ([&] { sustain->setValue (hostValue); });
        host.join();
        EXPECT_NEAR (savedSustain(), hostValue, 1.0e-4f) << "a save right after";

        presets.loadPreset (lead, nullptr);
        EXPECT_NEAR (sustain->getValue(), presetValue, 1.0e-4f) << "the step";
        ASSERT_TRUE (undo.canUndo());
        undo.undo();
        // The step's undo record must have been taken after the host's value reached the tree; a
        // stale tree would bring back presetValue.
        EXPECT_NEAR (sustain->getValue(), hostValue, 1.0e-4f) << "undo of the step";
        EXPECT_NEAR (savedSustain(), hostValue, 1.0e-4f) << "a save after the undo";

        // An A/B switch keeps the side it leaves as it plays: back on A, the host's value is there.
        const auto secondValue = hostValue > 0.5f ? hostValue - 0.3f : hostValue + 0.3f;
        std::thread again ([&] { sustain->setValue (secondValue); });
        again.join();
        // The first switch leaves A with the new value still pending, and the second comes back to
        // A.
        presets.switchABStates();
        presets.switchABStates();
        EXPECT_FALSE (presets.isBStateActive());
        EXPECT_NEAR (sustain->getValue(), secondValue, 1.0e-4f) << "an A/B switch and back";
    }
}
