#include "core/PluginProcessor.h"
#include "effects/ChainIOStage.h"
#include "core/PresetManager.h"

namespace cmn
{
static juce::AudioProcessorValueTreeState::ParameterLayout createMainLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    zbd::ChainIOStage::createParameters (layout);
    return layout;
}

PluginProcessor::PluginProcessor()
    : PluginBase (BusesProperties()
                      .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                      .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                  &undoManager, createMainLayout())
{
}

PluginProcessor::~PluginProcessor() = default;

const juce::String PluginProcessor::getName() const { return "Korvane-Zembrik"; }

void PluginProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    prepareProduct (sampleRate, maximumBlockSize);
}

void PluginProcessor::releaseResources() { releaseProduct(); }

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    processProduct (buffer, midi);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processProductBypassed (buffer, midi);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void PluginProcessor::getStateInformation (juce::MemoryBlock&) {}
void PluginProcessor::setStateInformation (const void*, int) {}
} // namespace cmn
