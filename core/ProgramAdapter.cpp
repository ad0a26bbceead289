/*
 * Maps a host's program numbers onto the preset list, asking the preset manager anew on each call
 * because the referenced slot may be null at first and filled later.
 */
#include "core/ProgramAdapter.h"
#include "core/PresetManager.h"

namespace kvb
{
ProgramAdapter::PresetsProgramAdapter::PresetsProgramAdapter (const std::unique_ptr<PresetManager>& presetManagerSlot,
                                                              juce::UndoManager* undo)
    : slot (presetManagerSlot), undoManager (undo)
{
}

int ProgramAdapter::PresetsProgramAdapter::getNumPrograms()
{
    return slot != nullptr ? juce::jmax (1, slot->getNumPresets()) : 1;
}

int ProgramAdapter::PresetsProgramAdapter::getCurrentProgram()
{
    return slot != nullptr ? slot->getCurrentPresetIndex() : 0;
}

void ProgramAdapter::PresetsProgramAdapter::setCurrentProgram (int index)
{
    if (slot == nullptr)
        return;

    // An index without a preset yields null and nothing loads; otherwise the load goes to the undo
    // manager given at construction.
    if (auto preset = slot->getPresetAt (index))
        slot->loadPreset (std::move (preset), undoManager);
}

juce::String ProgramAdapter::PresetsProgramAdapter::getProgramName (int index)
{
    if (slot == nullptr)
        return {};

    auto preset = slot->getPresetAt (index);
    return preset != nullptr ? preset->name : juce::String();
}
} // namespace kvb
