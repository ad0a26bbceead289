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
} // namespace kztest
