#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

TEST (Vst3Host, LoadsBundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, KZ_VST3_BUNDLE_PATH);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Korvane-Zembrik");
}
