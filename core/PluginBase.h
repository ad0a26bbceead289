#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kvb
{
class PresetManager;
}

namespace cmn
{
/** The framework processor with the main parameter tree and the preset-manager slot. */
template <class Derived>
class PluginBase : public juce::AudioProcessor
{
public:
    PluginBase (const BusesProperties& buses, juce::UndoManager* undo,
                juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : juce::AudioProcessor (buses),
          parameters (*this, undo, "Parameters", std::move (layout))
    {
    }

    /** The preset manager installed by the product; null until then. */
    virtual kvb::PresetManager* getPresetManager() const { return presetManager.get(); }

    /** The framework's name of the wrapper this processor runs in. */
    virtual juce::String getWrapperTypeDescription() const
    {
        return juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
    }

    /** The main parameter tree ("Parameters"). */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

protected:
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<kvb::PresetManager> presetManager;
};
} // namespace cmn
