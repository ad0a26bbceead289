#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kvb
{
/** An aligned multichannel store of float samples: one contiguous array, each channel
    starting on a 16-byte boundary. Resizing keeps the storage when it is large enough. */
class SampleBuffer
{
public:
    static constexpr int maxChannels = 32;

    SampleBuffer() = default;

    /** Sizes the buffer (negative lengths count as 0, fewer than 1 channel as 1, more than
        maxChannels as maxChannels) and zeroes every sample. */
    void setSize (int numChannels, int numSamples);

    /** Zeroes every sample unless the buffer is already known to be silent. */
    void clear() noexcept;

    /** Marks the content as changed, so the next clear() zeroes it. */
    void setNotClear() noexcept { cleared = false; }
    bool isClear() const noexcept { return cleared; }

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }

    /** Channel pointers; writing through one marks the buffer as not clear. */
    float* getWritePointer (int channel) noexcept
    {
        cleared = false;
        return channels[(std::size_t) channel];
    }
    const float* getReadPointer (int channel) const noexcept { return channels[(std::size_t) channel]; }

private:
    std::vector<float> storage;
    std::array<float*, maxChannels> channels {};
    int numChannels = 0, numSamples = 0, stride = 0;
    bool cleared = true;
};
} // namespace kvb
