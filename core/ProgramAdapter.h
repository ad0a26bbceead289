#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace kvb
{
class PresetManager;

/** Answers a host's program calls for a processor. */
class ProgramAdapter
{
public:
    virtual ~ProgramAdapter() = default;

    /** At least 1, as hosts expect. */
    virtual int getNumPrograms() = 0;
    virtual int getCurrentProgram() = 0;
    virtual void setCurrentProgram (int index) = 0;
    virtual juce::String getProgramName (int index) = 0;
    virtual void changeProgramName (int index, const juce::String& newName) = 0;

    class PresetsProgramAdapter;
};

/** Programs are the presets of the processor's preset manager, in list order. */
class ProgramAdapter::PresetsProgramAdapter : public ProgramAdapter
{
public:
    /** Follows the processor's preset-manager slot, which may be empty or filled later;
        program changes load presets as undoable actions on the undo manager. */
    PresetsProgramAdapter (const std::unique_ptr<PresetManager>& presetManagerSlot, juce::UndoManager* undoManager);

    /** The number of presets; 1 while there is no preset manager or no preset. */
    int getNumPrograms() override;
    /** The current preset's place in the list; 0 when there is none. */
    int getCurrentProgram() override;
    /** Loads the preset at that place; any other index changes nothing. */
    void setCurrentProgram (int index) override;
    /** The preset's name; empty for any other index. */
    juce::String getProgramName (int index) override;
    /** Presets are named where they are saved: a host cannot rename them. */
    void changeProgramName (int, const juce::String&) override {}

private:
    const std::unique_ptr<PresetManager>& slot;
    juce::UndoManager* undoManager;

    JUCE_DECLARE_NON_COPYABLE (PresetsProgramAdapter)
};
} // namespace kvb
