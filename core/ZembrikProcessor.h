#pragma once

#include "core/PluginProcessor.h"

/** This product's processor. Its product hooks are empty: everything runs in the common road. */
class ZembrikProcessor : public cmn::PluginProcessor
{
public:
    ZembrikProcessor();
    ~ZembrikProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;

protected:
    void prepareProduct (double, int) override {}
    void releaseProduct() override {}
    void processProduct (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZembrikProcessor)
};
