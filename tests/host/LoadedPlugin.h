#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <iostream>

// Shared by the host tests and the host benchmark, so it reports through the console, not a test framework.
namespace kztest
{
/** The built VST3 bundle, loaded through the framework's VST3 hosting as a DAW would; null
    (with the reason on the console) when it cannot be loaded. */
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, KZ_VST3_BUNDLE_PATH);
    if (types.size() != 1)
    {
        std::cerr << "Found " << types.size() << " plug-in types in " << KZ_VST3_BUNDLE_PATH << std::endl;
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (error.isNotEmpty())
    {
        std::cerr << "Loading the plug-in failed: " << error << std::endl;
        return nullptr;
    }
    return instance;
}

/** The host-side parameter with this name, or null. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
} // namespace kztest
