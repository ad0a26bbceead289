#include "effects/DelayLine.h"

namespace kvb
{
void DelayLine::setDelay (float newDelay)
{
    delay = juce::jlimit (0.0f, (float) (capacity - 1), newDelay);
    delayInt = (int) std::floor (delay);
    delayFrac = delay - (float) delayInt;
}

void DelayLine::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto chans = (int) juce::jmax (1u, spec.numChannels);
    buffer.setSize (chans, 2 * capacity);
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
}

void DelayLine::reset()
{
    std::fill (writePos.begin(), writePos.end(), 0);
    std::fill (readPos.begin(), readPos.end(), 0);
    std::fill (v.begin(), v.end(), 0.0f);
    buffer.clear();
    buffer.setNotClear(); // pushes write through the raw channel pointers
}

void DelayLine::pushSample (int channel, float sample)
{
    auto& w = writePos[(size_t) channel];
    auto* data = channelData[(size_t) channel];
    data[w] = sample;
    data[w + capacity] = sample;
    w = (w + capacity - 1) % capacity;
}

float DelayLine::popSample (int channel, float newDelay, bool updateReadPointer)
{
    setDelay (newDelay);
    const auto result = channelData[(size_t) channel][readPos[(size_t) channel] + delayInt];
    if (updateReadPointer)
        incrementReadPointer (channel);
    return result;
}

float DelayLine::popSample (int channel)
{
    const auto result = channelData[(size_t) channel][readPos[(size_t) channel] + delayInt];
    incrementReadPointer (channel);
    return result;
}

void DelayLine::incrementReadPointer (int channel)
{
    auto& r = readPos[(size_t) channel];
    r = (r + capacity - 1) % capacity;
}
} // namespace kvb
