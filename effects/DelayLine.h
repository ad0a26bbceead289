#pragma once

#include <juce_dsp/juce_dsp.h>
#include "effects/SampleBuffer.h"

namespace kvb
{
/** Tags naming how a delay line of the family reads between samples. */
namespace DelayLineInterpolationTypes
{
    /** Whole samples only: the fraction of a delay is dropped. */
    struct None {};
}

/** Abstract interface of the delay line family. */
template <typename SampleType, typename DelayType = SampleType>
class DelayLineBase
{
public:
    DelayLineBase() = default;
    DelayLineBase (const DelayLineBase&) = default;
    DelayLineBase (DelayLineBase&&) = default;
    DelayLineBase& operator= (const DelayLineBase&) = default;
    DelayLineBase& operator= (DelayLineBase&&) = default;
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
    1024 samples; used to line the dry signal up with the oversampling latency. Each channel
    is a ring in time order, so whole blocks move in and out with plain copies. */
class DelayLine : public DelayLineBase<float, float>
{
public:
    /** This member of the family reads whole samples. */
    using InterpolationType = DelayLineInterpolationTypes::None;

    /** Longest delay plus one. */
    static constexpr int capacity = 1025;

    DelayLine() = default;

    /** Clamps to 0 .. capacity - 1; takes effect at the next pop without clearing history. */
    void setDelay (float newDelay) override;
    float getDelay() const override { return delay; }

    /** Sizes the line for spec.numChannels channels and blocks of spec.maximumBlockSize
        samples, and silences it. */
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

    /** Appends a block to the history of its channels, as pushSample per sample would. */
    void write (const juce::dsp::AudioBlock<const float>& block) noexcept;
    /** Reads a block at the current delay into its channels, as popSample per sample would;
        the block follows a write of at most the prepared block size. */
    void read (const juce::dsp::AudioBlock<float>& block) noexcept;
    /** Reads a block as read would, but at another delay and without moving on: the next read
        starts where this one did. */
    void peek (const juce::dsp::AudioBlock<float>& block, int delaySamples) const noexcept;
    /** Moves the read positions on as a read of numSamples would, without reading. */
    void skip (int numChannels, int numSamples) noexcept;
    /** Keeps a block as history without producing its delayed copy: write, then skip. */
    void push (const juce::dsp::AudioBlock<const float>& block) noexcept;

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
        // In place without a delay the block already holds its output; only the history moves.
        const auto passesThrough = delayInt == 0 && ! context.usesSeparateInputAndOutputBlocks() && readsWhatItWrites (chans);
        // Each piece is read back before the ring wraps over it.
        const auto piece = (size_t) juce::jmax (1, length - delayInt);
        for (size_t start = 0; start < len; start += piece)
        {
            const auto n = juce::jmin (piece, len - start);
            write (input.getSubsetChannelBlock (0, chans).getSubBlock (start, n));
            if (passesThrough)
                skip ((int) chans, (int) n);
            else
                read (output.getSubsetChannelBlock (0, chans).getSubBlock (start, n));
        }
    }

private:
    /** True when the next read starts where the next write does. */
    bool readsWhatItWrites (size_t numChannels) const noexcept;

    SampleBuffer buffer;
    std::vector<float*> channelData;
    std::vector<unsigned> writePos, readPos; // wrap freely; masked on use
    std::vector<float> v;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
    int length = 0; // of each ring, a power of two
    unsigned mask = 0;
};
} // namespace kvb
