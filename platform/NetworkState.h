#pragma once

#include "platform/Replaceable.h"

#include <juce_core/juce_core.h>
#include <functional>

namespace kvb
{
/** Whether this computer is on a network at all, the cheap test before any connection is
    tried: true when it has an IP address other than a loopback one. The query can be
    replaced for the whole process (tests). Any thread. */
class NetworkState
{
public:
    using Query = std::function<bool()>;

    /** The current answer of the query in place (by default hasNonLoopbackAddress over the
        machine's addresses). */
    static bool isConnected();

    /** True when one of the addresses is neither a loopback nor an unspecified address. */
    static bool hasNonLoopbackAddress (const juce::Array<juce::IPAddress>& addresses);

    /** Puts a query in place while it lives (tests), then restores the previous one. */
    class ScopedQuery
    {
    public:
        explicit ScopedQuery (Query query) : scope (getQuerySlot(), std::move (query)) {}

    private:
        Replaceable<Query>::Scoped scope;
    };

private:
    static Replaceable<Query>& getQuerySlot();
};
} // namespace kvb
