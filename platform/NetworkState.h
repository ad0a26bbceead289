#pragma once

#include "platform/Replaceable.h"

#include <juce_core/juce_core.h>
#include <functional>

namespace kvb
{
/** Whether this computer is on a network at all, the cheap test before any connection is
    tried. On Linux the answer is whether the kernel's routing tables hold a default route
    (IPv4 or IPv6) that can carry traffic: without one nothing beyond the local links can be
    reached, which is what a desktop's "not connected" means. Where the tables cannot be read
    it falls back to whether the machine has an IP address other than a loopback one. The
    query can be replaced for the whole process (tests). Any thread. */
class NetworkState
{
public:
    using Query = std::function<bool()>;

    /** The current answer of the query in place (by default the routing-table test above). */
    static bool isConnected();

    /** True when one of the addresses is neither a loopback nor an unspecified address. */
    static bool hasNonLoopbackAddress (const juce::Array<juce::IPAddress>& addresses);

    /** True when either table, in the text form of /proc/net/route and /proc/net/ipv6_route,
        holds a default route that is up, is not a reject route and does not leave through the
        loopback interface. */
    static bool hasDefaultRoute (const juce::String& ipv4RouteTable, const juce::String& ipv6RouteTable);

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
