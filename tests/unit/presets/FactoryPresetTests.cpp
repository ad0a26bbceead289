/*
 * Checks the two default presets built into the program: the compressed product resource 1 and the
 * built-in blob. Both go through Preset::loadFromMemory, and the tests then read the resulting XML
 * state. For the resource, the effects are looked up by uid and instance, and their stored
 * connections are compared with the expected chain.
 */
#include "assets/BuiltInDefaultPreset.h"
#include "ui/look/BinResManager.h"
#include "core/Preset.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
// A failed EXPECT doesn't stop the test, so a block that couldn't be filled is still returned; the
// caller's size assertion ends the test before the data is parsed.
juce::MemoryBlock inflateResource()
{
    juce::MemoryBlock text;
    EXPECT_TRUE (cmn::BinResManager::getProductData (1, text));
    return text;
}

// Returns the first match, or null. An effect without an inst attribute counts as -1, so it can't
// pass for instance 0. The element still belongs to the chain.
const juce::XmlElement* effectWith (const juce::XmlElement& chain, const juce::String& uid, int inst)
{
    for (auto* fx : chain.getChildWithTagNameIterator ("effect"))
        if (fx->getStringAttribute ("uid") == uid && fx->getIntAttribute ("inst", -1) == inst)
            return fx;
    return nullptr;
}

// Accepts the null that effectWith returns for a missing effect, so that case shows up as a failed
// expectation instead of a crash.
bool hasParam (const juce::XmlElement* fx, const juce::String& id)
{
    if (fx == nullptr)
        return false;
    for (auto* p : fx->getChildByName ("Parameters")->getChildWithTagNameIterator ("PARAM"))
        if (p->getStringAttribute ("id") == id)
            return true;
    return false;
}
} // namespace

TEST (FactoryPreset, ResourceOneIsTheDefaultFuzzChain)
{
    const auto text = inflateResource();
    ASSERT_EQ (text.getSize(), static_cast<size_t> (cmn::BinResManager::getUncompressedSize (1)));
    EXPECT_LT (cmn::BinResManager::getCompressedSize (1), cmn::BinResManager::getUncompressedSize (1));

    const auto preset = kvb::Preset::loadFromMemory (text.getData(), text.getSize());
    // Stops here if parsing gave no state, because getState is dereferenced below.
    ASSERT_TRUE (preset.hasState());
    EXPECT_EQ (preset.name, "Default");
    EXPECT_EQ (preset.vendor, "Korvane");
    EXPECT_TRUE (preset.category.isEmpty());

    const auto& chain = *preset.getState();
    EXPECT_EQ (chain.getTagName(), "effect_chain");
    EXPECT_EQ (chain.getStringAttribute ("state_version"), "1.0.0");

    const juce::String cleanGain ("2014CA72-561A-4B6C-8063-1AE49A46906F"), fuzzDrive ("B3611F91-7CE6-484D-A065-B1A6A030CDF4"),
        toneStack ("FAD8DF73-921A-405F-94F7-495C48440AA5"), input ("33B2FF10-84EF-4858-93A2-84F33E90DE3C"),
        output ("647C342B-348E-4BD1-830C-424DE2A9F6E3");

    // The three forwarded host controls find their targets.
    EXPECT_TRUE (hasParam (effectWith (chain, cleanGain, 1), "gain"));     // "Volume"
    EXPECT_TRUE (hasParam (effectWith (chain, toneStack, 0), "tone"));     // "Tone"
    EXPECT_TRUE (hasParam (effectWith (chain, fuzzDrive, 0), "sustain"));  // "Sustain"

    // input -> clean gain 0 -> fuzz drive -> tone stack -> clean gain 1 -> output, by node index.
    const juce::StringArray order { cleanGain + "#0", fuzzDrive + "#0", toneStack + "#0", cleanGain + "#1", input + "#0", output + "#0" };
    // Both lists follow document order, which matters because a connection is stored as the
    // position of its target effect in that order.
    juce::StringArray found;
    juce::Array<int> targets;
    for (auto* fx : chain.getChildWithTagNameIterator ("effect"))
    {
        found.add (fx->getStringAttribute ("uid") + "#" + fx->getStringAttribute ("inst"));
        EXPECT_FALSE (fx->getChildByName ("Parameters")->hasAttribute ("forwarding_params_slot_index"));
        auto* port = fx->getChildByName ("port_0");
        targets.add (port != nullptr ? port->getIntAttribute ("connection_0", -99) : -99);
    }
    EXPECT_EQ (found, order);
    // Entry 0 (clean gain 0) leads to 1 (fuzz drive), and entry 4 (input) leads back to 0. Clean
    // gain 1 holds -1, not the output's position 5. The output's -99 is the fallback for an absent
    // connection.
    EXPECT_EQ (targets, juce::Array<int> ({ 1, 2, 3, -1, 0, -99 }));
}

TEST (FactoryPreset, BuiltInDefaultIsAPassThroughBlob)
{
    const auto preset = kvb::Preset::loadFromMemory (kz_assets::builtInDefaultPreset,
                                                     static_cast<size_t> (kz_assets::builtInDefaultPresetSize));
    ASSERT_TRUE (preset.hasState());
    EXPECT_EQ (0, std::memcmp (kz_assets::builtInDefaultPreset, "KVPB", 4));
    EXPECT_EQ (preset.name, "Default");
    // Both presets are named "Default"; the version, 1.0.5 here against 1.0.0 in the resource,
    // tells them apart.
    EXPECT_EQ (preset.getState()->getStringAttribute ("state_version"), "1.0.5");
    // Looks at the first effect only; its uid is the one called input in the test above.
    EXPECT_EQ (preset.getState()->getChildByName ("effect")->getStringAttribute ("uid"), "33B2FF10-84EF-4858-93A2-84F33E90DE3C");
}
