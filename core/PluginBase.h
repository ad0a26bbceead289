#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "core/ProgramAdapter.h"

namespace cmn
{
/** The framework processor with the main parameter tree, the preset-manager slot and a
    program adapter that would answer host programs from the presets (the processor answers
    them itself, with its one program). */
template <class Derived>
class PluginBase : public juce::AudioProcessor
{
public:
    PluginBase (const BusesProperties& buses, juce::UndoManager* undo,
                juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : juce::AudioProcessor (buses),
          parameters (*this, undo, "Parameters", std::move (layout)),
          programAdapter (std::make_unique<kvb::ProgramAdapter::PresetsProgramAdapter> (presetManager, undo))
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

    /** Programs as the presets of the preset-manager slot. */
    kvb::ProgramAdapter& getProgramAdapter() noexcept { return *programAdapter; }

protected:
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<kvb::PresetManager> presetManager;
    std::unique_ptr<kvb::ProgramAdapter> programAdapter;
};
} // namespace cmn
