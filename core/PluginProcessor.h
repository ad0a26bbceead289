#pragma once

#include "core/PluginBase.h"

namespace cmn
{
/** The maker's common processor: owns the per-instance parts and runs the block road;
    products fill in the hooks. */
namespace detail
{
    // A base, so the undo manager exists before the parameter tree that reports to it.
    struct UndoManagerHolder
    {
        juce::UndoManager undoManager { 500000, 30 };
    };
}

class PluginProcessor : private detail::UndoManagerHolder,
                        public PluginBase<PluginProcessor>
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    /** The processor's undo manager, shared by parameters, presets and graph edits. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

protected:
    virtual void prepareProduct (double sampleRate, int blockSize) = 0;
    virtual void releaseProduct() = 0;
    virtual void processProduct (juce::AudioBuffer<float>&, juce::MidiBuffer&) = 0;
    virtual void processProductBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace cmn
