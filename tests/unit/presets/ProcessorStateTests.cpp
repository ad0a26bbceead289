/*
 * Each test builds a whole ZembrikProcessor and checks what saving and loading its state does to
 * parameters, view settings, the current preset, the dirty flag, undo history and the effects
 * graph. States come from getStateInformation, from createStateXml with some attributes edited, or
 * from a short literal, and go in through setStateInformation as a host would send them. That call
 * takes plain XML text as well as the processor's own blob. Several tests first move a value away
 * from the expected result, so that a load that did nothing would fail.
 */
#include "app/settings/SettingsFile.h"
#include "core/PluginStateManager.h"
#include "core/ProductPresetManager.h"
#include "core/ZembrikProcessor.h"
#include "effects/EffectsChain.h"
#include "host/PedalGraph.h"

#include <gtest/gtest.h>

TEST (ProcessorState, FactoryPresetIsTheDefaultAndLoadedAtConstruction)
{
    ZembrikProcessor processor;
    auto* presets = dynamic_cast<zbd::PresetManager*> (processor.getPresetManager());
    ASSERT_NE (presets, nullptr);
    ASSERT_GE (presets->getNumPresets(), 1);
    const auto first = presets->getPresetAt (0);
    EXPECT_EQ (first->name, "Default");
    EXPECT_EQ (first->vendor, "Korvane");
    EXPECT_EQ (presets->getDefaultPreset(), first);
    EXPECT_EQ (presets->getCurrentPreset(), first);
    // Loading the first preset during construction must not count as a step the user could undo.
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST (ProcessorState, RoundTripThroughTheProcessorLeavesNoUndoHistory)
{
    // Lives outside the block below: the first processor is gone before the second is built, and
    // only these bytes pass between them.
    juce::MemoryBlock blob;
    {
        ZembrikProcessor a;
        a.getParameterTree().getParameter ("dry_wet")->setValueNotifyingHost (0.25f);
        a.getStateManager().setUIStateValue ("wnd_width", 900);
        a.getStateManager().setUIStateValue ("wnd_height", 700);
        // Set explicitly, so that the flag's survival is tested apart from whatever the parameter
        // change does to it.
        a.getPresetManager()->setDirty (true);
        a.getStateInformation (blob);
    }

    ZembrikProcessor b;
    // Differs from the saved 0.25, so the check after the load can't pass by accident.
    b.getParameterTree().getParameter ("dry_wet")->setValueNotifyingHost (0.75f);
    b.getPresetManager()->syncABStates(); // something to undo
    ASSERT_TRUE (b.getUndoManager().canUndo());

    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (b.getParameterTree().getParameter ("dry_wet")->getValue(), 0.25f, 1e-6f);
    EXPECT_EQ (b.getSavedWindowSize(), juce::Point<int> (900, 700));
    EXPECT_TRUE (b.getPresetManager()->isDirty());
    // The load must also drop the step made above, not merely avoid adding one of its own.
    EXPECT_FALSE (b.getUndoManager().canUndo());
}

TEST (ProcessorState, ViewSettingsLiveInTheUiStateAndTheSettings)
{
    ZembrikProcessor p;
    // With no size saved yet, both coordinates are -1.
    EXPECT_EQ (p.getSavedWindowSize(), juce::Point<int> (-1, -1));

    auto& ui = p.getStateManager().getUITree().state;
    // Moves the scale away first: if it already stood at 1.0, setting 1.0 alone would be within
    // the threshold and write nothing.
    p.setViewScale (1.25f);
    p.setViewScale (1.0f);
    ASSERT_DOUBLE_EQ ((double) ui.getProperty ("view_scale"), 1.0);

    // Within 0.1 % of the current scale nothing is written; beyond it the new scale is.
    p.setViewScale (1.0005f);
    // 1.0005 is 0.05 % away from 1.0, so the tree and the settings file both keep the old value.
    EXPECT_DOUBLE_EQ ((double) ui.getProperty ("view_scale"), 1.0);
    EXPECT_FLOAT_EQ (p.getSettingsFile().getFloat ("view_scale", 0.0f), 1.0f);

    p.setViewScale (1.002f);
    // 1.002 is 0.2 % away and is written. The tree holds the float widened to double, which is not
    // the double 1.002, hence the cast; 1.25 below is exact in both types and needs none.
    EXPECT_DOUBLE_EQ ((double) ui.getProperty ("view_scale"), (double) 1.002f);
    EXPECT_FLOAT_EQ (p.getSettingsFile().getFloat ("view_scale", 0.0f), 1.002f);

    p.setViewScale (1.25f);
    EXPECT_FLOAT_EQ (p.getViewScale(), 1.25f);
    EXPECT_DOUBLE_EQ ((double) ui.getProperty ("view_scale"), 1.25);
    EXPECT_FLOAT_EQ (p.getSettingsFile().getFloat ("view_scale", 0.0f), 1.25f);

    // Mode 1 is set so that the 0 in the state restored below is a visible change.
    p.setViewMode (1);
    EXPECT_EQ (p.getViewMode(), 1);
    EXPECT_EQ ((int) ui.getProperty ("view_mode"), 1);

    // A restored state's UI values win over the settings.
    const juce::String doc ("<state><ui_state view_mode=\"0\" view_scale=\"2.0\"/></state>");
    p.setStateInformation (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8());
    EXPECT_EQ (p.getViewMode(), 0);
    EXPECT_FLOAT_EQ (p.getViewScale(), 2.0f);

    p.setViewMode (0);
    p.setViewScale (1.0f);
}

TEST (ProcessorState, AParameterValueThatIsNotANumberRestoresAsTheDefault)
{
    ZembrikProcessor p;
    auto* level = p.getParameterTree().getParameter ("out_level");
    // Set by hand so that a load that skipped the parameter would leave 0.3 behind.
    level->setValueNotifyingHost (0.3f);

    auto state = p.getStateManager().createStateXml();
    auto* params = state->getChildByName ("Parameters");
    ASSERT_NE (params, nullptr);
    for (auto* param : params->getChildIterator())
        if (param->getStringAttribute ("id") == "out_level")
            param->setAttribute ("value", "nan");

    const auto text = state->toString();
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    EXPECT_FLOAT_EQ (level->getValue(), level->getDefaultValue());

    // The audio path stays usable: the block is not silenced by the safety check.
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    // processBlock writes its output over the input, so the sine is filled in again for each of
    // the four blocks. Only the last block's output is measured.
    for (int n = 0; n < 4; ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                block.setSample (ch, i, 0.1f * std::sin (0.05f * (float) i));
        p.processBlock (block, midi);
    }
    EXPECT_GT (block.getMagnitude (0, 256), 0.0f);
}

// A host's state names a preset whose graph differs from the state's own: the preset becomes
// current and only the state's graph is put in. The preset's, which the state's replaces at
// once, is never built: in a state load made while the host plays it would be built in the
// silence the swap leaves, and lengthen it.
TEST (ProcessorState, AStateLoadPutsInOnlyTheStatesOwnGraph)
{
    ZembrikProcessor p;
    p.prepareToPlay (48000.0, 64);
    const auto defaultUid = p.getPresetManager()->getCurrentPreset()->uid;

    // Taken from the running processor, so the graph inside the preset and the state's own graph
    // can now be edited apart.
    auto state = p.getStateManager().createStateXml();
    auto* presetState = state->getChildByName ("Preset_State");
    ASSERT_NE (presetState, nullptr);
    auto* presetChain = presetState->getChildByName ("Preset") != nullptr
                          ? presetState->getChildByName ("Preset")->getChildByName ("effect_chain") : nullptr;
    ASSERT_NE (presetChain, nullptr);
    // Changes only the preset's copy inside the state. The clipper's uid then marks the preset's
    // graph: seeing it among the added nodes means that graph was built.
    kztest::putClipperForDrive (*presetChain);
    // Marks the preset as changed, so the last check can tell whether the load keeps the flag.
    presetState->setAttribute ("preset_dirty", 1);

    // The state's own graph: what plays, with the drive's Sustain turned up.
    auto* chain = state->getChildByName ("effect_chain");
    ASSERT_NE (chain, nullptr);
    auto* drive = kztest::driveIn (*chain);
    ASSERT_NE (drive, nullptr);
    for (auto* param : drive->getChildByName ("Parameters")->getChildIterator())
        if (param->getStringAttribute ("id") == "sustain")
            param->setAttribute ("value", 1.0);
    // The nodes the load is expected to add: every effect in the state's graph except the input
    // and output nodes, which are not expected to be added again.
    juce::StringArray stateUids;
    for (auto* effect : chain->getChildWithTagNameIterator ("effect"))
        if (const auto uid = effect->getStringAttribute ("uid"); uid != zbd::InputProcessor::uid && uid != zbd::OutputProcessor::uid)
            stateUids.add (uid);
    // Guards the premise: if this graph already played, a load might have nothing to put in and
    // the comparison below would mean little.
    ASSERT_FALSE (p.getEffectsChain().alreadyPlays (*chain));

    juce::StringArray added;
    // Connected just before the load, so nodes added during construction are not counted.
    const kvb::ScopedConnection onAdd = p.getEffectsChain().effectAdded.connect ([&] (zbd::EffectBase* node) { added.add (node->getUid()); });
    const auto text = state->toString();
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    EXPECT_FALSE (added.contains (kztest::clipperUid)) << "the preset's graph was built: " << added.joinIntoString (", ");
    // Both lists are sorted because the order of adding is not under test. Duplicates still count,
    // so a node put in twice fails the comparison.
    stateUids.sort (false);
    added.sort (false);
    EXPECT_EQ (added, stateUids) << "put in: " << added.joinIntoString (", ");
    EXPECT_TRUE (p.getEffectsChain().alreadyPlays (*chain)) << "the state's graph does not play";
    EXPECT_EQ (p.getPresetManager()->getCurrentPreset()->uid, defaultUid);
    EXPECT_TRUE (p.getPresetManager()->isDirty()) << "the state's flag is lost";
}
