/*
 * Checks the effect registry from both sides: a registered UID creates a node that matches its
 * record, and a string that is not exactly such a UID gives a null pointer. A table of UIDs and
 * categories pins the set of types, so adding, removing or regrouping a type means changing that
 * table too.
 */
#include <gtest/gtest.h>
#include <map>
#include "effects/EffectRegistry.h"
#include "effects/EffectBase.h"
#include "effects/InputProcessor.h"
#include "effects/OutputProcessor.h"

TEST (EffectRegistry, EveryTypeCreatesIndependentNodesThatAgreeWithTheirRecord)
{
    const auto& registry = zbd::EffectRegistry::getInstance();
    const std::map<juce::String, int> expected {
        { "2014CA72-561A-4B6C-8063-1AE49A46906F", 0 }, { "6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9", 0 },
        { "B3611F91-7CE6-484D-A065-B1A6A030CDF4", 1 }, { "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8", 1 },
        { "2F2F0F1E-D5FF-473D-8B7C-C5D0E251879D", 1 }, { "FAD8DF73-921A-405F-94F7-495C48440AA5", 2 },
    };
    ASSERT_EQ (registry.getDescriptors().size(), expected.size());
    juce::UndoManager undo;
    for (auto& [uid, descriptor] : registry.getDescriptors())
    {
        auto a = registry.create (uid, &undo);
        // The second node from the same UID must be a separate object, not a shared one; both are
        // given the same undo manager.
        auto b = registry.create (uid, &undo);
        ASSERT_NE (a, nullptr) << uid;
        EXPECT_NE (a.get(), b.get());
        EXPECT_EQ (a->getUid(), uid);
        EXPECT_EQ (a->getCategory(), descriptor.category) << uid;
        // at() throws for a UID missing from the table, so an unexpected type fails here even when
        // the counts match.
        EXPECT_EQ (descriptor.category, expected.at (uid)) << uid;
        EXPECT_EQ (a->getName(), "");
        EXPECT_EQ (a->getNumInputPorts(), 1);
        EXPECT_EQ (a->getNumOutputPorts(), 1);
        EXPECT_EQ (a->getInputPortType (0), zbd::PortType::Audio);
        EXPECT_EQ (a->getParameters().undoManager, &undo);
        EXPECT_EQ (descriptor.displayName, "");
        EXPECT_EQ (descriptor.reservedA, 1);
        EXPECT_EQ (descriptor.reservedB, 1);
    }
}

TEST (EffectRegistry, OnlyExactRegisteredUidsCreateNodes)
{
    const auto& registry = zbd::EffectRegistry::getInstance();
    const juce::String registered ("2014CA72-561A-4B6C-8063-1AE49A46906F"); // the clean gain
    // Near misses of a valid UID (other case, braces, leading space), the empty string, the input
    // and output processors' own UIDs and one unregistered UID must all give null.
    for (auto uid : { registered.toLowerCase(), "{" + registered + "}", " " + registered, juce::String(),
                      juce::String (zbd::InputProcessor::uid), juce::String (zbd::OutputProcessor::uid),
                      juce::String ("7443B15A-B104-477B-A5FE-FE3939512E8F") })
        EXPECT_EQ (registry.create (uid, nullptr), nullptr) << uid;
}
