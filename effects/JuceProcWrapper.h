#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zbd
{
/** A framework processor that is never run by the framework: it exists so that an
    effect node can own a parameter tree. Every framework entry point is a neutral stub. */
class JuceProcWrapper : public juce::AudioProcessor
{
public:
    explicit JuceProcWrapper (const juce::String& nameToUse) : name (nameToUse) {}

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::String name;
};
} // namespace zbd
