#pragma once

#include "online/OnlineEndpoints.h"
#include "platform/NetworkState.h"
#include "tests/support/LocalHttpServer.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/look/KvLook.h"
#include "ui/look/LookWithCurrentTheme.h"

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
/** The shared look as the framework's default with the Inter default font, as an open editor
    has it, while the object lives. */
class EditorLikeLook
{
public:
    EditorLikeLook()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        cmn::LookWithCurrentTheme::setDefaultFont ("Inter");
    }

    ~EditorLikeLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getSharedInstance();
};
/** The first dialog over a component, shown or not, or nullptr. */
inline cmn::FullClientDialog* findDialog (juce::Component& host)
{
    for (auto* child : host.getChildren())
        if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
            return dialog;
    return nullptr;
}
} // namespace kztest
