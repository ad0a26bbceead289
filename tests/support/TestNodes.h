#pragma once

#include "effects/EffectBase.h"

namespace kztest
{
/** A node for graph tests: adds `offset` to every sample and counts its runs. Input and
    output ports are configurable; a node with several inputs adds them all up. */
class AddNode : public zbd::EffectBase
{
public:
    explicit AddNode (float offsetToAdd = 1.0f,
                      PortTypes inputs = { zbd::PortType::Audio },
                      PortTypes outputs = { zbd::PortType::Audio },
                      int category = zbd::EffectCategory::gain,
                      juce::String uidToUse = "TEST-ADD")
        : EffectBase ({}, createBaseLayout(), std::move (inputs), std::move (outputs), nullptr),
          offset (offsetToAdd), categoryNumber (category), typeUid (std::move (uidToUse))
    {
    }

    int getCategory() const override { return categoryNumber; }
    juce::String getUid() const override { return typeUid; }

    void prepare (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
        ++prepareCount;
    }

    void process (juce::AudioBuffer<float>& buffer) override
    {
        ++runs;
        lastTempo = getTempo();
        sawMidi = getMidiBuffer() != nullptr;
        // A node with several inputs reads the others from its input-port buffers.
        for (int port = 0; port < getNumInputPorts(); ++port)
        {
            auto& in = getInputBuffer (port);
            if (&in == &buffer || getNumInputPorts() < 2)
                continue;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.addFrom (ch, 0, in, juce::jmin (ch, in.getNumChannels() - 1), 0,
                                juce::jmin (buffer.getNumSamples(), in.getNumSamples()));
        }
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* d = buffer.getWritePointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                d[i] += offset;
        }
    }

    float offset;
    int categoryNumber;
    juce::String typeUid;
    int runs = 0, prepareCount = 0, preparedBlock = 0;
    double preparedRate = 0.0, lastTempo = 0.0;
    bool sawMidi = false;
};

/** A pass-through node of any type UID with one float parameter (0..10, default 1), so nodes
    of registered types can be stood in for where only the UID and a parameter matter. */
class ParamNode : public zbd::EffectBase
{
public:
    ParamNode (juce::String uidToUse, const juce::String& parameterId, juce::UndoManager* undoManager = nullptr)
        : EffectBase ({}, createLayout (parameterId), undoManager), typeUid (std::move (uidToUse))
    {
    }

    int getCategory() const override { return zbd::EffectCategory::gain; }
    juce::String getUid() const override { return typeUid; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&) override {}

    juce::RangedAudioParameter* parameter (const juce::String& id) { return getParameters().getParameter (id); }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const juce::String& id)
    {
        auto layout = createBaseLayout();
        if (id.isNotEmpty())
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                     juce::NormalisableRange<float> (0.0f, 10.0f), 1.0f));
        return layout;
    }

    juce::String typeUid;
};
} // namespace kztest
