/*
 * Checks saving and restoring of plugin state by moving it from one set of parts to another, or
 * back into the same one, and comparing parameters, graph gain, current preset, dirty flag and UI
 * values. State travels either as the binary block from getStateInformation or as the plain text
 * of the XML document, and both go in through setStateInformation. Different gains mark where a
 * restored value came from, such as 0.25 for the factory preset. The last tests call the state
 * manager from a second thread, which makes progress only while the test's own thread keeps
 * dispatching messages.
 */
#include "PresetTestSupport.h"
#include "core/PluginStateManager.h"
#include "core/ProductPresetManager.h"
#include "core/StateBlob.h"

#include "support/MessagePump.h"

namespace
{
/** One processor's worth of state parts: tree, graph stand-in, presets and state manager. */
struct Instance
{
    Instance()
    {
        // The callback supplies a single factory preset, "Default" with gain 0.25, so tests that
        // set another gain can tell an edited graph from the preset.
        presets = std::make_unique<zbd::PresetManager> (chain, proc.tree, [] (juce::OwnedArray<kvb::Preset>& factoryPresets)
                                                        {
                                                            const auto defaultState = kztest::FakeChain::makeState (0.25);
                                                            factoryPresets.add (new kvb::Preset ("Default", "Korvane", defaultState.get(), juce::String(), juce::File()));
                                                            return true;
                                                        });
        // The chain is constructed before the preset manager, so it gets the pointer afterwards.
        chain.presetManager = presets.get();
        state = std::make_unique<cmn::PluginStateManager> (proc.tree, chain, *presets);
    }

    // The state manager was built on *presets and goes first. The chain outlives the preset
    // manager, because members are destroyed in reverse order, so its raw pointer is cleared
    // before it can dangle.
    ~Instance()
    {
        state.reset();
        chain.presetManager = nullptr;
    }

    // The whole state as text, which lets a test compare two moments with one string comparison.
    juce::String document() { return state->createStateXml()->toString(); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        state->getStateInformation (block);
        return block;
    }

    // Declaration order matters: presets and state are built from proc and chain and must be
    // destroyed before them.
    kztest::TreeProcessor proc;
    kztest::FakeChain chain;
    std::unique_ptr<zbd::PresetManager> presets;
    std::unique_ptr<cmn::PluginStateManager> state;
};

class PluginStateTest : public ::testing::Test
{
protected:
    kztest::TemporaryHome home;
};
} // namespace

TEST_F (PluginStateTest, DocumentHoldsItsPartsInOrder)
{
    Instance a;
    a.state->setUIStateValue ("view_mode", 2);
    const auto doc = a.state->createStateXml();

    EXPECT_EQ (doc->getTagName(), "state");
    EXPECT_EQ (doc->getNumAttributes(), 1);
    EXPECT_EQ (doc->getStringAttribute ("state_version"), "1.0.0");

    juce::StringArray tags;
    for (auto* child : doc->getChildIterator())
        tags.add (child->getTagName());
    // StringArray equality depends on order, so moving a part fails here just as dropping one
    // does.
    EXPECT_EQ (tags, juce::StringArray ({ "ui_state", "Parameters", "effect_chain", "Preset_State" }));
    EXPECT_EQ (doc->getChildByName ("ui_state")->getIntAttribute ("view_mode"), 2);
    EXPECT_EQ (doc->getChildByName ("Parameters")->getNumChildElements(), 2);
    EXPECT_TRUE (doc->getChildByName ("effect_chain")->hasAttribute ("processor_form"));
    EXPECT_EQ (doc->getChildByName ("Preset_State")->getStringAttribute ("preset_dirty"), "0");
    EXPECT_EQ (doc->getChildByName ("Preset_State")->getChildByName ("Preset")->getStringAttribute ("name"), "Default");
}

TEST_F (PluginStateTest, RoundTripRestoresEverythingAndEmptiesTheUndoHistory)
{
    // Declared outside the inner scope, so the first instance is gone before the second exists and
    // the session can reach b only through these bytes.
    juce::MemoryBlock blob;
    {
        Instance a;
        // "Lead" is saved at gain 0.7 and the session goes on to 0.8. Finding 0.8 after the
        // restore shows that the gain came from the saved graph, not from the preset.
        a.chain.edit (0.7);
        ASSERT_TRUE (a.presets->saveUserPreset ("Lead", "Fuzz"));
        a.chain.edit (0.8); // dirty again
        a.proc.setParam ("in_level", 0.9f);
        a.proc.setParam ("bypass", 1.0f);
        a.state->setUIStateValue ("wnd_width", 1200);
        a.state->setUIStateValue ("view_scale", 1.25);
        blob = a.save();
    }

    Instance b;
    // Gives b a change of its own before the restore, so that the canUndo check below covers a
    // history that had been in use.
    b.proc.undoManager.beginNewTransaction();
    b.proc.setParam ("in_level", 0.1f);
    ASSERT_TRUE (b.state->setStateInformation (blob.getData(), static_cast<int> (blob.getSize())));

    EXPECT_FLOAT_EQ (b.proc.getParam ("in_level"), 0.9f);
    EXPECT_FLOAT_EQ (b.proc.getParam ("bypass"), 1.0f);
    EXPECT_DOUBLE_EQ (b.chain.getGain(), 0.8);
    // The fallback of -1 differs from the stored 1200, so a missing key can't pass.
    EXPECT_EQ (b.state->getUIState().getInt ("wnd_width", -1), 1200);
    EXPECT_FLOAT_EQ (b.state->getUIState().getDouble ("view_scale", 1.0f), 1.25f);
    ASSERT_NE (b.presets->getCurrentPreset(), nullptr);
    EXPECT_EQ (b.presets->getCurrentPreset()->name, "Lead");
    EXPECT_TRUE (b.presets->isDirty());
    EXPECT_FALSE (b.proc.undoManager.canUndo());
    EXPECT_FALSE (b.proc.undoManager.canRedo());
}

TEST_F (PluginStateTest, DamagedDataChangesNothing)
{
    Instance a;
    a.chain.edit (0.6);
    a.proc.setParam ("in_level", 0.3f);
    a.state->setUIStateValue ("view_mode", 1);
    const auto before = a.document();
    const auto good = a.save();

    // The fixed seed gives the same 500 bytes on every run, which keeps a failure repeatable.
    juce::MemoryBlock randomBytes (500);
    juce::Random (42).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    // Keeps the first 24 bytes and sets bytes 6 to 9 to 0xff, so the data claims far more than it
    // holds.
    auto hugeLength = juce::MemoryBlock (good.getData(), 24);
    std::memset (static_cast<char*> (hugeLength.getData()) + 6, 0xff, 4);

    // Flips bits in bytes 20 to 39 only. XOR with a non-zero value changes each of them, while the
    // size and the first 20 bytes stay as saved.
    auto corrupt = good;
    for (size_t i = 20; i < 40; ++i)
        static_cast<unsigned char*> (corrupt.getData())[i] ^= 0xa5;

    const juce::String notXml ("this is not a state");
    // Carries view_mode 2 while the instance holds 1, so even a partial restore would show in the
    // document comparison.
    const juce::String hangsTheParser ("<state><ui_state view_mode=\"2\"/><?x?>text</state>");

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "corrupt stream", corrupt },
        { "huge length with tiny data", hugeLength },
        { "random bytes", randomBytes },
        { "text that is not XML", juce::MemoryBlock (notXml.toRawUTF8(), notXml.getNumBytesAsUTF8()) },
        { "empty", juce::MemoryBlock() },
        { "instruction followed by text", juce::MemoryBlock (hangsTheParser.toRawUTF8(), hangsTheParser.getNumBytesAsUTF8()) },
    };

    // The cases share one instance and one reference document, so a change left by any of them is
    // caught at once.
    for (const auto& [what, data] : cases)
    {
        EXPECT_FALSE (a.state->setStateInformation (data.getData(), static_cast<int> (data.getSize()))) << what;
        EXPECT_EQ (a.document(), before) << what;
    }
}

TEST_F (PluginStateTest, PlainXmlIsAcceptedAndOnlyUiStateChangesOnlyTheUi)
{
    Instance a;
    a.chain.edit (0.6);
    const auto text = a.document();

    Instance b;
    ASSERT_TRUE (b.state->setStateInformation (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())));
    EXPECT_DOUBLE_EQ (b.chain.getGain(), 0.6);

    const juce::String uiOnly ("<state><ui_state view_mode=\"3\"/></state>");
    const int restores = b.chain.restoreCount;
    // False doesn't mean that nothing changed: the UI part is applied although the call reports no
    // full restore.
    EXPECT_FALSE (b.state->setStateInformation (uiOnly.toRawUTF8(), static_cast<int> (uiOnly.getNumBytesAsUTF8())));
    EXPECT_EQ (b.state->getUIState().getInt ("view_mode", 0), 3);
    EXPECT_EQ (b.chain.restoreCount, restores);
    EXPECT_DOUBLE_EQ (b.chain.getGain(), 0.6);
}

TEST_F (PluginStateTest, StoredDirtyFlagWinsOverTheRestoreEdits)
{
    // Both flags are tried with the same gain of 0.5, so the result must follow the stored value
    // and not the edit.
    for (const bool storedDirty : { false, true })
    {
        Instance a;
        a.chain.edit (0.5);
        auto doc = a.state->createStateXml();
        doc->getChildByName ("Preset_State")->setAttribute ("preset_dirty", storedDirty ? 1 : 0);
        const auto text = doc->toString();

        Instance b;
        ASSERT_TRUE (b.state->setStateInformation (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())));
        EXPECT_EQ (b.presets->isDirty(), storedDirty);
    }

    // Without "Preset_State" the default preset loads.
    Instance c;
    c.chain.edit (0.5);
    auto doc = c.state->createStateXml();
    doc->removeChildElement (doc->getChildByName ("Preset_State"), true);
    // Moves the current preset away from "Default" after the document was taken, so finding
    // "Default" at the end proves that the restore loaded it.
    c.presets->loadExternalPreset (std::make_unique<kvb::Preset> ("X", "Y", kztest::FakeChain::makeState (0.1).get(), "", juce::File()), nullptr);
    const auto text = doc->toString();
    ASSERT_TRUE (c.state->setStateInformation (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())));
    EXPECT_EQ (c.presets->getCurrentPreset()->name, "Default");
}

TEST_F (PluginStateTest, RestoreFromAnotherThreadWaitsForTheGraph)
{
    Instance a;
    a.chain.edit (0.45);
    a.proc.setParam ("in_level", 0.8f);
    const auto blob = a.save();

    Instance b;
    std::atomic<bool> done { false }, result { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    std::thread host ([&]
                      {
                          result = b.state->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
                          // Set after result, so once the wait ends the outcome has been written.
                          done = true;
                      });

    // The restore needs this thread's message loop; joining first would leave both threads waiting
    // for each other.
    EXPECT_TRUE (hostDone.runMessageLoopUntilTrue());
    host.join();

    EXPECT_TRUE (result);
    EXPECT_DOUBLE_EQ (b.chain.getGain(), 0.45); // the graph was rebuilt before the call returned
    EXPECT_FLOAT_EQ (b.proc.getParam ("in_level"), 0.8f);
    EXPECT_EQ (b.chain.actionsDroppedBesideTheMessageThread->load(), 0); // the emptied history was dropped under its lock
}

TEST_F (PluginStateTest, UiStateReadsAndWrites)
{
    Instance a;
    auto& ui = a.state->getUIState();
    // Keys never written return the caller's fallback, for all three types.
    EXPECT_EQ (ui.getInt ("wnd_width", -1), -1);
    EXPECT_FLOAT_EQ (ui.getDouble ("view_scale", 1.0f), 1.0f);
    EXPECT_TRUE (ui.getBool ("flag", true));

    struct Counter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
        int count = 0;
    } counter;

    a.state->getUITree().state.addListener (&counter);
    a.state->setUIStateValue ("view_mode", 1);
    // Writing an equal value sends no property change, so the listener counts one call for two
    // writes.
    a.state->setUIStateValue ("view_mode", 1);
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (ui.getInt ("view_mode", 0), 1);
    // The counter is destroyed before the instance, so it has to be unregistered here.
    a.state->getUITree().state.removeListener (&counter);
}

TEST_F (PluginStateTest, UiStateUsedOnTheMessageThreadWhileAHostThreadSavesAndRestores)
{
    Instance a;
    const auto restored = juce::parseXML ("<state><ui_state wnd_width=\"640\" wnd_height=\"480\"/></state>");
    std::atomic<bool> stop { false }, done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    std::atomic<int> hostRounds { 0 };

    std::thread host ([&]
                      {
                          while (! stop)
                          {
                              a.save();
                              // Restores from the same parsed element each round; a round counts
                              // only after both the save and the restore.
                              a.state->restoreUIState (*restored);
                              ++hostRounds;
                          }
                          done = true;
                      });

    // A save off the message thread waits for it between two messages, so it keeps its loop running.
    // The framework's queue also serves messages posted while it drains, so one dispatch can serve
    // every round of the host: the loop goes on until this thread has also read a restored value.
    auto& ui = a.state->getUIState();
    int restoredReads = 0;
    // A limit of 60 seconds turns a stall into failed expectations below.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    for (int i = 0; (hostRounds < 300 || restoredReads == 0) && juce::Time::getMillisecondCounterHiRes() < end; ++i)
    {
        // Cycles through 64 keys: round 64 returns to key_0 with a new value, so the writes both
        // add properties and change existing ones.
        a.state->setUIStateValue ("key_" + juce::String (i % 64), "value " + juce::String (i));
        // Only the restored element supplies 640, so a match shows that this thread saw the host's
        // restore.
        if (ui.getInt ("wnd_width", 0) == 640)
            ++restoredReads;
        // True makes the call return when no message is pending, so the loop keeps writing and
        // reading.
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    // The host may be inside a save that waits for this thread, so messages are dispatched until
    // it reports done, and only then is it joined.
    stop = true;
    EXPECT_TRUE (hostDone.runMessageLoopUntilTrue());
    host.join();

    EXPECT_GE (hostRounds.load(), 300);
    EXPECT_GT (restoredReads, 0);
    EXPECT_EQ (ui.getInt ("wnd_height", 0), 480);
}
