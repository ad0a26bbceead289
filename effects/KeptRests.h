#pragma once

#include "effects/EffectBase.h"
#include "platform/TripleBuffer.h"
#include <array>

namespace zbd
{
/** The settled states a node keeps per rest slot, each with the rate, the most samples per
    block and the parameter values (Key) it was settled at: a state is found only for all
    three, so one kept before the node was prepared for another set-up is never used. One side
    keeps them off the audio thread; the audio thread takes the newest without waiting. Key
    compares with == and !=. */
template <typename Key, typename State>
class KeptRests
{
public:
    /** Keeps in the slot the state settled at this rate, block size and values. Keeping side. */
    void keep (int slot, double sampleRate, int maxBlockSize, const Key& key, const State& state)
    {
        auto& entry = entries[(size_t) slot].toWrite();
        entry.setUp = { true, sampleRate, maxBlockSize, key };
        entry.state = state;
        entries[(size_t) slot].publish();
        keptSetUps[(size_t) slot] = entry.setUp;
    }

    /** True when the slot keeps nothing settled at this rate, block size and values. Keeping side. */
    bool isStale (int slot, double sampleRate, int maxBlockSize, const Key& key) const
    {
        return ! keptSetUps[(size_t) slot].holdsFor (sampleRate, maxBlockSize, key);
    }

    /** The state the slot keeps for this rate, block size and values, or null. Audio thread. */
    const State* find (int slot, double sampleRate, int maxBlockSize, const Key& key) noexcept
    {
        const auto& entry = entries[(size_t) slot].read();
        return entry.setUp.holdsFor (sampleRate, maxBlockSize, key) ? &entry.state : nullptr;
    }

private:
    /** What a kept state was settled at. */
    struct SetUp
    {
        bool valid = false;
        double sampleRate = 0.0;
        int maxBlockSize = 0;
        Key key {};

        bool holdsFor (double rate, int blockSize, const Key& k) const noexcept
        {
            return valid && sampleRate == rate && maxBlockSize == blockSize && key == k;
        }
    };

    struct Entry
    {
        SetUp setUp;
        State state;
    };

    std::array<kvb::TripleBuffer<Entry>, EffectBase::numRestSlots> entries;
    std::array<SetUp, EffectBase::numRestSlots> keptSetUps {}; // the keeping side's view of what it kept
};
} // namespace zbd
