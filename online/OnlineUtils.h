#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
class CancellableRequest;

/** Connectivity tests of the online services. Static operations only; they block, so they
    run on worker threads, never on the message thread. */
class OnlineUtils
{
public:
    OnlineUtils() = delete;

    /** Whether the computer is on a network at all (the system has a usable default route;
        see kvb::NetworkState). */
    static bool isConnectedToInternet();

    /** Whether the address answers a GET request within 2000 ms (following up to 5 redirects);
        false at once when the computer is on no network. Nothing is read. A request object
        given lets another thread cancel the attempt. */
    static bool isUrlReachable (const juce::String& address, CancellableRequest* request = nullptr);

    /** The probe of the update check: true as soon as one of the four probe sites answers.
        They are the maker's own sites, so false means they could not be reached, not that the
        computer is offline. */
    static bool isInternetAvailable (CancellableRequest* request = nullptr);
};
} // namespace cmn
