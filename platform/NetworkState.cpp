#include "platform/NetworkState.h"

#include <fstream>
#include <sstream>

namespace kvb
{
namespace
{
// Route flags of the kernel (linux/route.h).
constexpr int routeUp = 0x0001;
constexpr int routeReject = 0x0200;

bool isLoopbackOrUnspecified (const juce::IPAddress& address)
{
    if (address.isNull())
        return true;
    if (address.isIPv6)
        return address == juce::IPAddress::local (true);
    return address.address[0] == 127;
}

bool isUsableRoute (const juce::String& interface, const juce::String& flagsHex)
{
    const auto flags = flagsHex.getHexValue32();
    return interface.isNotEmpty() && interface != "lo"
           && (flags & routeUp) != 0 && (flags & routeReject) == 0;
}

bool isAllZeros (const juce::String& hex)
{
    return hex.isNotEmpty() && hex.containsOnly ("0");
}

// /proc/net/route: a heading line, then "Iface Destination Gateway Flags RefCnt Use Metric Mask ...".
// The fields of a table line; the kernel pads columns with several blanks.
juce::StringArray splitFields (const juce::String& line)
{
    auto fields = juce::StringArray::fromTokens (line, " \t", {});
    fields.removeEmptyStrings();
    return fields;
}

bool hasIpv4DefaultRoute (const juce::String& table)
{
    for (auto& line : juce::StringArray::fromLines (table))
    {
        const auto fields = splitFields (line);
        if (fields.size() >= 8 && isAllZeros (fields[1]) && isAllZeros (fields[7])
            && isUsableRoute (fields[0], fields[3]))
            return true;
    }
    return false;
}

// /proc/net/ipv6_route: "destination prefix-length source prefix-length next-hop metric
// reference-count use flags interface", numbers in hexadecimal.
bool hasIpv6DefaultRoute (const juce::String& table)
{
    for (auto& line : juce::StringArray::fromLines (table))
    {
        const auto fields = splitFields (line);
        if (fields.size() >= 10 && fields[0].length() == 32 && isAllZeros (fields[0]) && isAllZeros (fields[1])
            && isUsableRoute (fields[9], fields[8]))
            return true;
    }
    return false;
}
// The kernel's tables report a size of 0, so they are read to their end as a stream.
bool readKernelTable (const char* path, juce::String& text)
{
    std::ifstream in (path);
    if (! in)
        return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    text = juce::String (contents.str());
    return true;
}
} // namespace

bool NetworkState::hasNonLoopbackAddress (const juce::Array<juce::IPAddress>& addresses)
{
    for (auto& address : addresses)
        if (! isLoopbackOrUnspecified (address))
            return true;
    return false;
}

bool NetworkState::hasDefaultRoute (const juce::String& ipv4RouteTable, const juce::String& ipv6RouteTable)
{
    return hasIpv4DefaultRoute (ipv4RouteTable) || hasIpv6DefaultRoute (ipv6RouteTable);
}

bool NetworkState::isConnected()
{
    if (const auto query = getQuerySlot().get())
        return query();

    juce::String ipv4, ipv6;
    const auto haveIpv4 = readKernelTable ("/proc/net/route", ipv4);
    const auto haveIpv6 = readKernelTable ("/proc/net/ipv6_route", ipv6);
    if (haveIpv4 || haveIpv6)
        return hasDefaultRoute (ipv4, ipv6);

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
