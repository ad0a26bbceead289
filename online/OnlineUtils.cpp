/*
 * Tests reachability by opening a request and closing it unread, trying the probe sites in turn
 * until one answers.
 */
#include "online/OnlineUtils.h"
#include "online/CancellableRequest.h"
#include "online/OnlineEndpoints.h"
#include "platform/NetworkState.h"

namespace cmn
{
bool OnlineUtils::isConnectedToInternet() { return kvb::NetworkState::isConnected(); }

bool OnlineUtils::isUrlReachable (const juce::String& address, CancellableRequest* request)
{
    if (! isConnectedToInternet())
        return false;

    // Stands in when the caller passes no request; such an attempt cannot be cancelled from
    // another thread.
    CancellableRequest ownRequest;
    auto& r = request != nullptr ? *request : ownRequest;
    const bool reachable = r.open (juce::URL (address), 2000, 5);
    r.close();
    return reachable;
}

bool OnlineUtils::isInternetAvailable (CancellableRequest* request)
{
    for (auto& site : OnlineEndpoints::getCurrent().probeSites)
    {
        // A cancelled request would fail for the remaining sites too, so the loop ends here.
        if (request != nullptr && request->isCancelled())
            return false;
        if (isUrlReachable (site, request))
            return true;
    }
    return false;
}
} // namespace cmn
