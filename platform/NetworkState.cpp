#include "platform/NetworkState.h"

namespace kvb
{
namespace
{
struct QuerySlot
{
    juce::CriticalSection lock;
    NetworkState::Query query;
};

QuerySlot& querySlot()
{
    static QuerySlot slot;
    return slot;
}

bool isLoopbackOrUnspecified (const juce::IPAddress& address)
{
    if (address.isNull())
        return true;
    if (address.isIPv6)
        return address == juce::IPAddress::local (true);
    return address.address[0] == 127;
}
} // namespace

bool NetworkState::hasNonLoopbackAddress (const juce::Array<juce::IPAddress>& addresses)
{
    for (auto& address : addresses)
        if (! isLoopbackOrUnspecified (address))
            return true;
    return false;
}

bool NetworkState::isConnected()
{
    Query query;
    {
        auto& slot = querySlot();
        const juce::ScopedLock sl (slot.lock);
        query = slot.query;
    }
    if (query)
        return query();

    juce::Array<juce::IPAddress> addresses;
    juce::IPAddress::findAllAddresses (addresses, true);
    return hasNonLoopbackAddress (addresses);
}

NetworkState::Query NetworkState::exchangeQuery (Query query)
{
    auto& slot = querySlot();
    const juce::ScopedLock sl (slot.lock);
    std::swap (slot.query, query);
    return query;
}

NetworkState::ScopedQuery::ScopedQuery (Query query) : previous (exchangeQuery (std::move (query))) {}

NetworkState::ScopedQuery::~ScopedQuery() { exchangeQuery (std::move (previous)); }
} // namespace kvb
