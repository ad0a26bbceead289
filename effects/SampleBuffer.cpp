/*
 * Lays all channels out in one vector and hands out aligned pointers into it; setSize reassigns
 * that storage, so channel pointers must be fetched again afterwards.
 */
#include "effects/SampleBuffer.h"
#include <algorithm>
#include <cstdint>

namespace kvb
{
void SampleBuffer::setSize (int newNumChannels, int newNumSamples)
{
    numChannels = std::clamp (newNumChannels, 1, maxChannels);
    numSamples = std::max (0, newNumSamples);
    // Rounded up to whole groups of four floats (16 bytes), so aligning the first channel aligns
    // the others: 5 samples give a stride of 8.
    stride = (numSamples + 3) & ~3;

    // Three spare floats let the first channel start on a 16-byte boundary.
    storage.assign ((size_t) (stride * numChannels + 3), 0.0f);
    auto* base = storage.data();
    const auto misalignment = (reinterpret_cast<std::uintptr_t> (base) & 15u) / sizeof (float);
    if (misalignment != 0)
        base += 4 - misalignment;

    channels.fill (nullptr);
    for (int ch = 0; ch < numChannels; ++ch)
        channels[(size_t) ch] = base + (size_t) (ch * stride);

    cleared = true;
}

void SampleBuffer::clear() noexcept
{
    if (cleared)
        return;
    for (int ch = 0; ch < numChannels; ++ch)
        std::fill (channels[(size_t) ch], channels[(size_t) ch] + numSamples, 0.0f);
    cleared = true;
}
} // namespace kvb
