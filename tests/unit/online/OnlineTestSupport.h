#pragma once

#include "online/OnlineEndpoints.h"
#include "platform/NetworkState.h"
#include "tests/support/LocalHttpServer.h"

namespace kztest
{
/** A local server with the online services pointed at it: the computer counts as being on a
    network, the probe sites and the web root are the server's. Nothing leaves 127.0.0.1. */
class OnlineFixture
{
public:
    LocalHttpServer server;

    OnlineFixture() : OnlineFixture (true) {}

    explicit OnlineFixture (bool onNetwork)
        : networkState ([onNetwork] { return onNetwork; }),
          endpoints (makeEndpoints (server))
    {
        server.setResponse ("/probe", { 204, {} });
    }

    static cmn::OnlineEndpoints makeEndpoints (const LocalHttpServer& s)
    {
        cmn::OnlineEndpoints e;
        e.webRoot = s.url ("/");
        e.webDomain = "127.0.0.1";
        e.probeSites = { s.url ("/probe") };
        return e;
    }

private:
    kvb::NetworkState::ScopedQuery networkState;
    cmn::OnlineEndpoints::ScopedOverride endpoints;
};
} // namespace kztest
