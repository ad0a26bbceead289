#include <gtest/gtest.h>
#include "effects/EffectRegistry.h"
#include "effects/EffectBase.h"
#include "effects/InputProcessor.h"
#include "effects/OutputProcessor.h"

TEST (EffectRegistry, EveryTypeCreatesIndependentNodesThatAgreeWithTheirRecord)
{
    const auto& registry = zbd::EffectRegistry::getInstance();
    ASSERT_FALSE (registry.getDescriptors().empty());
    juce::UndoManager undo;
    for (auto& [uid, descriptor] : registry.getDescriptors())
    {
        auto a = registry.create (uid, &undo);
        auto b = registry.create (uid, &undo);
        ASSERT_NE (a, nullptr) << uid;
        EXPECT_NE (a.get(), b.get());
        EXPECT_EQ (a->getUid(), uid);
        EXPECT_EQ (a->getCategory(), descriptor.category) << uid;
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
    const auto registered = registry.getDescriptors().begin()->first;
    for (auto uid : { registered.toLowerCase(), "{" + registered + "}", " " + registered, juce::String(),
                      juce::String (zbd::InputProcessor::uid), juce::String (zbd::OutputProcessor::uid),
                      juce::String ("7443B15A-B104-477B-A5FE-FE3939512E8F") })
        EXPECT_EQ (registry.create (uid, nullptr), nullptr) << uid;
}
