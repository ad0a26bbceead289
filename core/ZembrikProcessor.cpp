#include "core/ZembrikProcessor.h"

ZembrikProcessor::ZembrikProcessor() = default;
ZembrikProcessor::~ZembrikProcessor() = default;

juce::AudioProcessorEditor* ZembrikProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZembrikProcessor();
}
