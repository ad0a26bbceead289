/*
 * Edits a loaded plug-in's state as XML and checks that a second instance, given the first one's
 * save, holds the same values. One parameter is set through the host; the rest is changed in the
 * document read from the first instance, which is then loaded back into it. The second instance
 * gets what the first one saves afterwards, not the edited document, so each value has to survive
 * a load, a save and another load.
 */
#include "host/HostState.h"
#include "host/LoadedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_state_round_trip_test
{

// The whole plug-in state through the loaded VST3: parameters, UI state, effect chain and
// the current preset come back in a new instance.
namespace
{
void writeDocument (juce::AudioPluginInstance& plugin, const juce::XmlElement& document)
{
    const auto hostState = kztest::hostStateOf (document);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// Stops at the first match in document order and returns nullptr when there is none. The pointer
// leads into the chain's own tree, so the document must outlive it.
const juce::XmlElement* effectOfType (const juce::XmlElement& chain, const juce::String& uid)
{
    for (auto* fx : chain.getChildWithTagNameIterator ("effect"))
        if (fx->getStringAttribute ("uid") == uid)
            return fx;
    return nullptr;
}
} // namespace

TEST (Vst3HostState, EverythingComesBackInANewInstance)
{
    auto first = kztest::loadPlugin();
    ASSERT_NE (first, nullptr);
    // Set before the document is read, so that loading the edited document back does not undo it.
    kztest::findParameter (*first, "Out Gain")->setValueNotifyingHost (0.3f);

    auto document = kztest::readDocument (*first);
    ASSERT_NE (document, nullptr);
    ASSERT_EQ (document->getTagName(), "state");
    ASSERT_NE (document->getChildByName ("Preset_State"), nullptr);
    // The preset starts under another name, so the name checked at the end can only come from the
    // edit.
    EXPECT_EQ (document->getChildByName ("Preset_State")->getChildByName ("Preset")->getStringAttribute ("name"), "Default");

    // Change what the host cannot reach directly: UI state, graph and preset.
    auto* ui = document->getChildByName ("ui_state");
    ui->setAttribute ("wnd_width", 1111);
    ui->setAttribute ("view_mode", 1);

    auto* chain = document->getChildByName ("effect_chain");
    const juce::String cleanGain ("2014CA72-561A-4B6C-8063-1AE49A46906F");
    auto* fx = new juce::XmlElement ("effect");
    fx->setAttribute ("uid", cleanGain);
    fx->setAttribute ("inst", 0);
    fx->setAttribute ("name", "");
    auto* params = fx->createNewChildElement ("Parameters");
    auto* gain = params->createNewChildElement ("PARAM");
    gain->setAttribute ("id", "gain");
    gain->setAttribute ("value", 4.5);
    // The chain takes ownership of the node. It goes in front because effectOfType returns the
    // first match, and a later node may share this uid.
    chain->insertChildElement (fx, 0);

    auto* presetState = document->getChildByName ("Preset_State");
    auto* preset = presetState->getChildByName ("Preset");
    preset->setAttribute ("uid", "{11111111-2222-3333-4444-555555555555}");
    preset->setAttribute ("name", "Brought Along");
    preset->setAttribute ("vendor", "Elsewhere");
    // The chain now differs from the one inside the Preset element, which stays unedited.
    presetState->setAttribute ("preset_dirty", 1);

    writeDocument (*first, *document);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto second = kztest::loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_NEAR (kztest::findParameter (*second, "Out Gain")->getValue(), 0.3f, 1e-6f);

    const auto restored = kztest::readDocument (*second);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getChildByName ("ui_state")->getIntAttribute ("wnd_width"), 1111);
    EXPECT_EQ (restored->getChildByName ("ui_state")->getIntAttribute ("view_mode"), 1);

    const auto* restoredFx = effectOfType (*restored->getChildByName ("effect_chain"), cleanGain);
    ASSERT_NE (restoredFx, nullptr);
    // Stays false when the parameter is missing, so a lost gain fails just as a wrong one does:
    // 4.5 passes, 4.4 does not.
    bool gainFound = false;
    for (auto* p : restoredFx->getChildByName ("Parameters")->getChildWithTagNameIterator ("PARAM"))
        if (p->getStringAttribute ("id") == "gain")
            gainFound = std::abs (p->getDoubleAttribute ("value") - 4.5) < 1e-6;
    EXPECT_TRUE (gainFound);

    const auto* restoredPreset = restored->getChildByName ("Preset_State");
    ASSERT_NE (restoredPreset, nullptr);
    // Compared as text, so the flag must come back written as 1, not as true.
    EXPECT_EQ (restoredPreset->getStringAttribute ("preset_dirty"), "1");
    EXPECT_EQ (restoredPreset->getChildByName ("Preset")->getStringAttribute ("name"), "Brought Along");
}
} // namespace kz_state_round_trip_test
