#pragma once

#include <juce_dsp/juce_dsp.h>
#include "effects/SampleBuffer.h"

namespace kvb
{
/** Abstract interface of the delay line family. */
template <typename SampleType, typename DelayType = SampleType>
class DelayLineBase
{
public:
    virtual ~DelayLineBase() = default;

    virtual void setDelay (DelayType newDelay) = 0;
    virtual DelayType getDelay() const = 0;
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void free() = 0;
    virtual void reset() = 0;
    virtual void pushSample (int channel, SampleType sample) = 0;
    virtual SampleType popSample (int channel, DelayType delay, bool updateReadPointer) = 0;
    virtual SampleType popSample (int channel) = 0;
    virtual void incrementReadPointer (int channel) = 0;
};

/** A multichannel delay by a whole number of samples (fractions are dropped), at most
    1024 samples; used to line the dry signal up with the oversampling latency. */
class DelayLine : public DelayLineBase<float, float>
{
public:
    /** Total length of each channel's ring; the longest delay is capacity - 1. */
    static constexpr int capacity = 1025;

    DelayLine() = default;

    /** Clamps to 0 .. capacity - 1; takes effect at the next pop without clearing history. */
    void setDelay (float newDelay) override;
    float getDelay() const override { return delay; }

    /** Sizes the line for spec.numChannels channels and silences it. */
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    /** Gives the storage back; the line must be prepared again before use. */
    void free() override;
    /** Silences the line and rewinds its positions. */
    void reset() override;

    void pushSample (int channel, float sample) override;
    float popSample (int channel, float newDelay, bool updateReadPointer) override;
    float popSample (int channel) override;
    void incrementReadPointer (int channel) override;

    int getNumChannels() const noexcept { return (int) channelData.size(); }

    /** Delays a block in place or from input to output; a bypassed context is only copied. */
    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        const auto& input = context.getInputBlock();
        auto& output = context.getOutputBlock();

        if (context.isBypassed)
        {
            if (context.usesSeparateInputAndOutputBlocks())
            {
                const auto chans = juce::jmin (input.getNumChannels(), output.getNumChannels());
                const auto len = juce::jmin (input.getNumSamples(), output.getNumSamples());
                output.getSubsetChannelBlock (0, chans).getSubBlock (0, len)
                      .copyFrom (input.getSubsetChannelBlock (0, chans).getSubBlock (0, len));
            }
            return;
        }

        const auto chans = juce::jmin (input.getNumChannels(), output.getNumChannels(), channelData.size());
        const auto len = juce::jmin (input.getNumSamples(), output.getNumSamples());
        for (size_t ch = 0; ch < chans; ++ch)
        {
            const auto* in = input.getChannelPointer (ch);
            auto* out = output.getChannelPointer (ch);
            for (size_t i = 0; i < len; ++i)
            {
                pushSample ((int) ch, in[i]);
                out[i] = popSample ((int) ch);
            }
        }
    }

private:
    SampleBuffer buffer;
    std::vector<float*> channelData;
    std::vector<int> writePos, readPos;
    std::vector<float> v;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
};
} // namespace kvb
