#pragma once

#include "effects/EffectBase.h"
#include "platform/TripleBuffer.h"
#include <array>

namespace zbd
{
/** The settled states a node keeps per rest slot, each with the parameter values (Key) it was
    settled at. One side keeps them off the audio thread; the audio thread takes the newest
    without waiting. Key compares with == and !=. */
template <typename Key, typename State>
class KeptRests
{
public:
    /** Keeps in the slot the state settled at these values. Keeping side. */
    void keep (int slot, const Key& key, const State& state)
    {
        auto& entry = entries[(size_t) slot].toWrite();
        entry.valid = true;
        entry.key = key;
        entry.state = state;
        entries[(size_t) slot].publish();
        keptKeys[(size_t) slot] = key;
        kept[(size_t) slot] = true;
    }

    /** True when the slot keeps nothing settled at these values. Keeping side. */
    bool isStale (int slot, const Key& key) const { return ! kept[(size_t) slot] || keptKeys[(size_t) slot] != key; }

    /** The state the slot keeps for these values, or null. Audio thread. */
    const State* find (int slot, const Key& key) noexcept
    {
        const auto& entry = entries[(size_t) slot].read();
        return entry.valid && entry.key == key ? &entry.state : nullptr;
    }

private:
    struct Entry
    {
        bool valid = false;
        Key key;
        State state;
    };

    std::array<kvb::TripleBuffer<Entry>, EffectBase::numRestSlots> entries;
    std::array<Key, EffectBase::numRestSlots> keptKeys; // the keeping side's view of what it kept
    std::array<bool, EffectBase::numRestSlots> kept {};
};
} // namespace zbd
