/*
 * Keeps one ring per channel with separate write and read counters. Samples are stored at the
 * write counter and fetched delayInt samples behind the read counter. write() and pushSample()
 * move only the first, reads and skip() only the second, so both must advance by the same amount
 * for the delay to hold. prepare() must run before any samples are moved.
 */
#include "effects/DelayLine.h"

namespace kvb
{
void DelayLine::setDelay (float newDelay)
{
    delay = juce::jlimit (0.0f, (float) (capacity - 1), newDelay);
    // A delay of 2.7 becomes 2 whole samples and a fraction of 0.7; the reads below use only the
    // whole part.
    delayInt = (int) std::floor (delay);
    delayFrac = delay - (float) delayInt;
}

void DelayLine::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto chans = (int) juce::jmax (1u, spec.numChannels);
    // The block size is added so that a full block can be written before it is read at the longest
    // delay. With blocks of 512, 1025 + 512 = 1537 rounds up to 2048, and the mask 2047 replaces a
    // modulo.
    length = juce::nextPowerOfTwo (capacity + (int) juce::jmax (1u, spec.maximumBlockSize));
    mask = (unsigned) length - 1;
    buffer.setSize (chans, length);
    writePos.assign ((size_t) chans, 0);
    readPos.assign ((size_t) chans, 0);
    v.assign ((size_t) chans, 0.0f);
    buffer.clear();

    channelData.resize ((size_t) buffer.getNumChannels());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        channelData[(size_t) ch] = buffer.getWritePointer (ch);
    buffer.setNotClear();
}

void DelayLine::free()
{
    buffer.setSize (1, 0);
    channelData.clear();
    writePos.clear();
    readPos.clear();
    v.clear();
    length = 0;
    mask = 0;
}

void DelayLine::reset()
{
    std::fill (writePos.begin(), writePos.end(), 0u);
    std::fill (readPos.begin(), readPos.end(), 0u);
    std::fill (v.begin(), v.end(), 0.0f);
    buffer.clear();
    buffer.setNotClear(); // pushes write through the raw channel pointers
}

void DelayLine::pushSample (int channel, float sample)
{
    auto& w = writePos[(size_t) channel];
    channelData[(size_t) channel][w & mask] = sample;
    ++w;
}

float DelayLine::popSample (int channel, float newDelay, bool updateReadPointer)
{
    // The new delay stays set for later reads, including those that pass no delay.
    setDelay (newDelay);
    // The newest sample sits one before the read position once it has been pushed.
    const auto result = channelData[(size_t) channel][(readPos[(size_t) channel] - (unsigned) delayInt) & mask];
    // Passing false leaves the position alone, so several delays can be read at the same instant.
    if (updateReadPointer)
        incrementReadPointer (channel);
    return result;
}

float DelayLine::popSample (int channel)
{
    const auto result = channelData[(size_t) channel][(readPos[(size_t) channel] - (unsigned) delayInt) & mask];
    incrementReadPointer (channel);
    return result;
}

void DelayLine::incrementReadPointer (int channel)
{
    ++readPos[(size_t) channel];
}

void DelayLine::write (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto chans = juce::jmin (block.getNumChannels(), channelData.size());
    const auto n = (int) block.getNumSamples();
    if (n == 0)
        return;
    // Only the newest ring length of a longer block can stay.
    const auto kept = juce::jmin (n, length);
    for (size_t ch = 0; ch < chans; ++ch)
    {
        auto& w = writePos[ch];
        // When the block exceeds the ring, its oldest samples are skipped but still counted. With
        // n = 5000 and a ring of 2048, the first 2952 are passed over, and the counter still moves
        // by 5000, as single pushes would move it.
        const auto* in = block.getChannelPointer (ch) + (n - kept);
        const auto start = (int) ((w + (unsigned) (n - kept)) & mask);
        // The copy splits where the ring ends: from index 2000 in a ring of 2048, a block of 100
        // puts 48 samples at the end and 52 at the start.
        const auto first = juce::jmin (kept, length - start);
        auto* ring = channelData[ch];
        std::copy (in, in + first, ring + start);
        std::copy (in + first, in + kept, ring);
        w += (unsigned) n;
    }
}

void DelayLine::read (const juce::dsp::AudioBlock<float>& block) noexcept
{
    peek (block, delayInt);
    skip ((int) block.getNumChannels(), (int) block.getNumSamples());
}

void DelayLine::peek (const juce::dsp::AudioBlock<float>& block, int delaySamples) const noexcept
{
    const auto chans = juce::jmin (block.getNumChannels(), channelData.size());
    const auto n = (int) block.getNumSamples();
    const auto d = juce::jlimit (0, capacity - 1, delaySamples);
    jassert (n + d <= length);
    if (n == 0)
        return;
    for (size_t ch = 0; ch < chans; ++ch)
    {
        // Output sample j is the one written at position r + j, d samples earlier.
        const auto start = (int) ((readPos[ch] - (unsigned) d) & mask);
        // The unsigned subtraction wraps before masking, so the start is always a valid index:
        // position 0 with a delay of 3 in a ring of 2048 gives 2045. A block of 10 then takes 3
        // samples there and 7 from index 0.
        const auto first = juce::jmin (n, length - start);
        const auto* ring = channelData[ch];
        auto* out = block.getChannelPointer (ch);
        std::copy (ring + start, ring + start + first, out);
        std::copy (ring, ring + (n - first), out + first);
    }
}

void DelayLine::skip (int numChannels, int numSamples) noexcept
{
    // A negative count is raised to 0 before the cast, since it would otherwise turn into a huge
    // unsigned number and select every channel.
    const auto chans = juce::jmin ((size_t) juce::jmax (0, numChannels), readPos.size());
    for (size_t ch = 0; ch < chans; ++ch)
        readPos[ch] += (unsigned) juce::jmax (0, numSamples);
}

void DelayLine::push (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    write (block);
    skip ((int) block.getNumChannels(), (int) block.getNumSamples());
}

bool DelayLine::readsWhatItWrites (size_t numChannels) const noexcept
{
    // Compares the unmasked counters, so positions a whole ring apart count as different. The
    // caller keeps numChannels within the prepared channels.
    for (size_t ch = 0; ch < numChannels; ++ch)
        if (readPos[ch] != writePos[ch])
            return false;
    return true;
}
} // namespace kvb
