#include "platform/NetworkState.h"

namespace kvb
{
namespace
{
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
    if (const auto query = getQuerySlot().get())
        return query();

    juce::Array<juce::IPAddress> addresses;
    juce::IPAddress::findAllAddresses (addresses, true);
    return hasNonLoopbackAddress (addresses);
}

Replaceable<NetworkState::Query>& NetworkState::getQuerySlot()
{
    static Replaceable<Query> slot;
    return slot;
}
} // namespace kvb
