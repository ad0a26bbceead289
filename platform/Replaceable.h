#pragma once

#include <juce_core/juce_core.h>
#include <utility>

namespace kvb
{
/** A process-wide value (a launcher, a query, a set of addresses) that tests replace for a
    while. Read and replaced under a lock, from any thread. */
template <typename Value>
class Replaceable
{
public:
    /** A copy of the value in place. */
    Value get() const
    {
        const juce::ScopedLock sl (lock);
        return value;
    }

    /** Puts a new value in place and returns the previous one. */
    Value exchange (Value newValue)
    {
        const juce::ScopedLock sl (lock);
        std::swap (value, newValue);
        return newValue;
    }

    /** Puts a value in place while it lives, then restores the previous one. */
    class Scoped
    {
    public:
        Scoped (Replaceable& slot, Value newValue) : target (slot), previous (slot.exchange (std::move (newValue))) {}
        ~Scoped() { target.exchange (std::move (previous)); }

    private:
        Replaceable& target;
        Value previous;
        JUCE_DECLARE_NON_COPYABLE (Scoped)
    };

private:
    juce::CriticalSection lock;
    Value value {};
};
} // namespace kvb
