/*
 * Exercises the update check from the version text up to the listener call, and the network tests
 * it depends on. Checkers fetch documents from a local server; the fixture that owns it must exist
 * before a check starts, since it redirects the endpoints and makes the computer count as being on
 * a network. A check works in the background and reports on the message thread, so the tests run
 * the message loop until a listener has been called and then read the checker's result. Request
 * counts on the server show which steps were skipped. The route and address tests at the end work
 * on given values and need no server.
 */
#include <gtest/gtest.h>

#include "online/OnlineUtils.h"
#include "online/PluginLatestVersionChecker.h"
#include "online/PluginVersion.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/online/OnlineTestSupport.h"

using Checker = cmn::PluginLatestVersionChecker;
using Result = Checker::Result;

namespace
{
// Must outlive the checker's use of it, or be removed from the checker first, because check takes
// it as a plain pointer.
struct RecordingListener : Checker::Listener
{
    int calls = 0;
    // Starts true and is combined with each call's answer, so a single call on another thread
    // leaves it false for good.
    bool allOnMessageThread = true;
    // Optional; runs inside the callback after the count has gone up, so it already sees the
    // current call in calls.
    std::function<void()> onCall;

    void versionCheckFinished (Checker&) override
    {
        ++calls;
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (onCall)
            onCall();
    }
};

// The entry is pasted in as it stands, so it has to be the members without their outer braces:
// "version": "1.0.1" becomes {"Linux": {"version": "1.0.1"}}.
juce::String linuxDocument (const juce::String& entry) { return "{\"Linux\": {" + entry + "}}"; }

struct DocumentCase
{
    const char* name;
    kztest::LocalHttpServer::Response response;
    Result expected;
    // The version the checker should report afterwards, which is not necessarily a newer one: an
    // older document still yields its 0.9.9, while a failed check stays at the running 1.0.0.
    Checker::Version latest;
    // Zero where the document gives no size or the check fails.
    juce::int64 size;
};
} // namespace

TEST (PluginVersion, SplitsTheVersionTextIntoThreeNumbers)
{
    struct Case { const char* text; int major, minor, build; };
    // This reading is lenient. Commas separate like dots, blanks around a part are ignored, and an
    // empty part is skipped rather than read as zero, so "1..2" gives 1, 2, 0. Missing parts
    // become 0, a fourth is dropped, and a number ends at the first character that does not fit:
    // "3x" is 3.
    const Case cases[] = {
        { "1.0.0", 1, 0, 0 },   { " 2 , 3 . 4", 2, 3, 4 }, { "1..2", 1, 2, 0 },  { "7", 7, 0, 0 },
        { "", 0, 0, 0 },        { "a.b.c", 0, 0, 0 },      { "1.2.3.4", 1, 2, 3 }, { "-1.+2.3x", -1, 2, 3 },
    };
    for (const auto& c : cases)
    {
        const cmn::PluginVersion v (c.text);
        EXPECT_EQ (v.major, c.major) << c.text;
        EXPECT_EQ (v.minor, c.minor) << c.text;
        EXPECT_EQ (v.build, c.build) << c.text;
        // The text is kept exactly as given, even where the numbers were read from it leniently.
        EXPECT_EQ (v.versionText, c.text);
    }

    // The built-in text carries the maker and product names besides the version. The 1.0.0 found
    // here is what the document cases below are compared with, so raising it means revising their
    // expected results.
    const cmn::PluginVersion running (cmn::PluginVersion::currentVersionText);
    EXPECT_EQ (running.makerName, "Korvane");
    EXPECT_EQ (running.productName, "Zembrik");
    EXPECT_TRUE (running.extra.isEmpty());
    EXPECT_EQ (Checker::getCurrentVersion(), (Checker::Version { 1, 0, 0 }));
}

TEST (PluginLatestVersionChecker, AVersionIsThreePartsOfDigitsOnly)
{
    struct Case { const char* text; bool valid; Checker::Version version; };
    // Unlike PluginVersion, this parser refuses whatever is not exactly three runs of ASCII
    // digits. Leading zeros do not count towards the range: twenty digits ending in 1 are still 1.
    // The largest int, 2147483647, is accepted, while 2147483648 is refused instead of wrapping
    // round.
    const Case cases[] = {
        { "1.0.0", true, { 1, 0, 0 } },
        { "0.9.10", true, { 0, 9, 10 } },
        { "01.002.0003", true, { 1, 2, 3 } },
        { "2147483647.0.2147483647", true, { 2147483647, 0, 2147483647 } },
        { "00000000000000000001.0.0", true, { 1, 0, 0 } },
        { "v2.0.0", false, {} },
        { "1..0", false, {} },
        { "1.0.", false, {} },
        { ".1.0", false, {} },
        { "1.0", false, {} },
        { "1.0.0.0", false, {} },
        { "", false, {} },
        { "..", false, {} },
        { " 1.0.1", false, {} },
        { "1.0.1 ", false, {} },
        { "1. 0.1", false, {} },
        { "+1.0.1", false, {} },
        { "-1.0.1", false, {} },
        { "1.0x.1", false, {} },
        { "1.0.1a", false, {} },
        { "0x1.0.1", false, {} },
        { "1e3.0.0", false, {} },
        { "1,0,1", false, {} },
        { "2147483648.0.0", false, {} },
        { "1.0.99999999999999999999", false, {} },
        { "\xd9\xa1.0.0", false, {} }, // an Arabic-Indic digit one
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // No accepted text yields a negative part, so -7 shows whether a refused text has written
        // to the output, even partly.
        Checker::Version parsed { -7, -7, -7 };
        // Decoded as UTF-8 so that the two bytes of the Arabic-Indic digit arrive as one
        // character, which a general digit test might accept.
        EXPECT_EQ (Checker::parseVersion (juce::String::fromUTF8 (c.text), parsed), c.valid);
        if (c.valid)
            EXPECT_EQ (parsed, c.version);
        else
            EXPECT_EQ (parsed, (Checker::Version { -7, -7, -7 })); // left as it was
    }
}

// Every case runs its own checker against its own path at the same time.
TEST (PluginLatestVersionCheckerThreads, DecidesFromTheDocument)
{
    kztest::OnlineFixture online;
    const juce::String url = "\"url\": \"https://korvane.example/download\"";
    // Equal to the running version, which is what a checker reports while no usable document has
    // been read.
    const Checker::Version unchanged { 1, 0, 0 };

    // A version counts as new only if it is above 1.0.0; equal and older ones are up to date. Any
    // flaw in the version, the address or the platform entry fails the whole check, and so does a
    // status other than 200, even with a valid body. The size may be a JSON number or text.
    const DocumentCase cases[] = {
        { "newer, size as a number", { 200, linuxDocument ("\"version\": \"1.0.1\", \"notes\": \"Fixes\", \"size\": 123, " + url) },
          Result::newVersionAvailable, { 1, 0, 1 }, 123 },
        { "newer, size as text", { 200, linuxDocument ("\"version\": \"1.0.1\", \"size\": \"123\", " + url) },
          Result::newVersionAvailable, { 1, 0, 1 }, 123 },
        { "equal", { 200, linuxDocument ("\"version\": \"1.0.0\", " + url) }, Result::upToDate, { 1, 0, 0 }, 0 },
        { "older", { 200, linuxDocument ("\"version\": \"0.9.9\", " + url) }, Result::upToDate, { 0, 9, 9 }, 0 },
        { "numbers, not text", { 200, linuxDocument ("\"version\": \"1.0.10\", " + url) },
          Result::newVersionAvailable, { 1, 0, 10 }, 0 },
        { "two parts", { 200, linuxDocument ("\"version\": \"2.0\", " + url) }, Result::checkFailed, unchanged, 0 },
        { "four parts", { 200, linuxDocument ("\"version\": \"1.0.0.1\", " + url) }, Result::checkFailed, unchanged, 0 },
        { "a prefix", { 200, linuxDocument ("\"version\": \"v2.0.0\", " + url) }, Result::checkFailed, unchanged, 0 },
        { "an empty middle part", { 200, linuxDocument ("\"version\": \"1..0\", " + url) }, Result::checkFailed, unchanged, 0 },
        { "an empty last part", { 200, linuxDocument ("\"version\": \"1.0.\", " + url) }, Result::checkFailed, unchanged, 0 },
        { "a suffix", { 200, linuxDocument ("\"version\": \"1.1.0-beta\", " + url) }, Result::checkFailed, unchanged, 0 },
        { "empty url", { 200, linuxDocument ("\"version\": \"1.1.0\", \"url\": \"\"") }, Result::checkFailed, unchanged, 0 },
        { "no url", { 200, linuxDocument ("\"version\": \"1.1.0\"") }, Result::checkFailed, unchanged, 0 },
        { "only Windows", { 200, "{\"Windows\": {\"version\": \"1.1.0\", " + url + "}}" }, Result::checkFailed, unchanged, 0 },
        { "404 with a valid body", { 404, linuxDocument ("\"version\": \"1.1.0\", " + url) }, Result::checkFailed, unchanged, 0 },
        { "302 to a valid document", { 302, {}, "application/json", "/redirect-target" }, Result::checkFailed, unchanged, 0 },
        { "500", { 500, "oops", "text/plain" }, Result::checkFailed, unchanged, 0 },
        { "not JSON", { 200, "{\"Linux\": {\"version\": \"1.1.0\"," }, Result::checkFailed, unchanged, 0 },
    };
    // The target holds a valid newer version, so a checker that followed the redirect would report
    // an update instead of a failure.
    online.server.setResponse ("/redirect-target", { 200, linuxDocument ("\"version\": \"1.1.0\", " + url) });

    // Held by pointer so that checkers and listeners keep their addresses while the vectors grow;
    // checks are already running during the loop.
    std::vector<std::unique_ptr<Checker>> checkers;
    std::vector<std::unique_ptr<RecordingListener>> listeners;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto path = "/case" + juce::String ((int) i) + ".json";
        // Set before the check starts, since the request may reach the server at once.
        online.server.setResponse (path, cases[i].response);
        checkers.push_back (std::make_unique<Checker> (online.server.url (path)));
        listeners.push_back (std::make_unique<RecordingListener>());
        checkers.back()->check (listeners.back().get());
    }

    ASSERT_TRUE (kztest::runMessageLoopUntil ([&]
                                              {
                                                  for (auto& l : listeners)
                                                      if (l->calls == 0)
                                                          return false;
                                                  return true;
                                              },
                                              20000));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto& checker = *checkers[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (listeners[i]->calls, 1);
        EXPECT_EQ (checker.getResult(), c.expected);
        EXPECT_TRUE (checker.isDone());
        // The status is that of the answer itself, so the redirect case expects 302 and the
        // failures keep their 404 and 500.
        EXPECT_EQ (checker.getStatusCode(), c.response.status);
        EXPECT_EQ (checker.isNewVersionAvailable(), c.expected == Result::newVersionAvailable);
        EXPECT_EQ (checker.getLatestVersion(), c.latest);
        EXPECT_EQ (checker.getDownloadSize(), c.size);
        // The address is given out only together with a new version: the equal and older documents
        // contain one too, yet the checker returns an empty text for them.
        if (c.expected == Result::newVersionAvailable)
            EXPECT_EQ (checker.getDownloadUrl(), "https://korvane.example/download");
        else
            EXPECT_TRUE (checker.getDownloadUrl().isEmpty());
    }
    EXPECT_EQ (checkers[0]->getReleaseNotes(), "Fixes");
    EXPECT_EQ (online.server.getRequestCount ("/redirect-target"), 0);
    for (auto& line : online.server.getRequestLines())
        EXPECT_TRUE (line.startsWith ("GET ")) << line;
}

TEST (PluginLatestVersionCheckerThreads, UnreachableInternetOrServerIsNeverUpToDate)
{
    // Only the system's own "no network" is offline: a probe of the maker's sites that fails
    // cannot tell a computer without internet from a server that is down.
    struct Case { const char* name; bool onNetwork; bool probeAnswers; bool serverListens; Result expected; };
    // The steps run in order: network, probe sites, document. Each row breaks a later one, and
    // only the first may end as offline.
    const Case cases[] = {
        { "no network", false, true, true, Result::offline },
        { "no probe site answers", true, false, true, Result::serverUnreachable },
        { "document server refuses", true, true, false, Result::serverUnreachable },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new server for each row, so the request counts below start at zero.
        kztest::OnlineFixture online (c.onNetwork);
        auto endpoints = kztest::OnlineFixture::makeEndpoints (online.server);
        if (! c.probeAnswers)
            endpoints.probeSites = { kztest::LocalHttpServer::closedPortUrl(), kztest::LocalHttpServer::closedPortUrl() };
        // Lies over the fixture's own override and, being declared later, is taken off before it.
        cmn::OnlineEndpoints::ScopedOverride probes (endpoints);

        // The document names the running version, so a check that wrongly got through to it would
        // end as up to date, the very answer this test rules out.
        online.server.setResponse ("/doc.json", { 200, linuxDocument ("\"version\": \"1.0.0\", \"url\": \"https://korvane.example/\"") });
        Checker checker (c.serverListens ? online.server.url ("/doc.json") : kztest::LocalHttpServer::closedPortUrl ("/doc.json"));
        RecordingListener listener;
        checker.check (&listener);

        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return listener.calls > 0; }, 20000));
        EXPECT_EQ (checker.getResult(), c.expected);
        EXPECT_FALSE (checker.isNewVersionAvailable());
        // Zero in every row: the first two stop before the document is requested, and the third
        // asks a closed port instead of this server.
        EXPECT_EQ (online.server.getRequestCount ("/doc.json"), 0);
        if (c.expected == Result::serverUnreachable && c.probeAnswers)
        {
            // No HTTP answer arrived, so there is no status to report.
            EXPECT_EQ (checker.getStatusCode(), 0);
        }
        if (! c.onNetwork)
        {
            // Without a network even the probe is skipped.
            EXPECT_EQ (online.server.getRequestCount ("/probe"), 0);
        }
    }
}

TEST (PluginLatestVersionCheckerThreads, OneRequestAndOneCallPerCheck)
{
    kztest::OnlineFixture online;
    const auto newer = linuxDocument ("\"version\": \"1.2.0\", \"notes\": \"n\", \"url\": \"https://korvane.example/d\"");
    online.server.setResponse ("/doc.json", { 200, newer });

    Checker checker (online.server.url ("/doc.json"));
    RecordingListener listener;

    // The hand-over timer runs every 1000 ms until it is stopped. The framework calls due
    // timers in order, so one of 1100 ms started during the first call fires after a second
    // round of the checker's would have.
    std::unique_ptr<kztest::TimerCall> pastASecondRound;
    bool secondRoundWouldHaveCome = false;
    listener.onCall = [&]
    {
        // The hook stays set for the later check as well; the null test keeps that call from
        // starting another timer.
        if (pastASecondRound == nullptr)
            pastASecondRound = std::make_unique<kztest::TimerCall> (1100, kztest::TimerCall::Repeat::no,
                                                                    [&] { secondRoundWouldHaveCome = true; });
    };

    checker.check (&listener);
    checker.check (&listener); // while the first runs: no second request, no second listing
    EXPECT_TRUE (checker.isBusy());

    // Waits for the timer rather than for the first call. If that call comes at time t, a second
    // round would be due at t + 1000 and the timer at t + 1100, so a repeated call would already
    // be counted.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return secondRoundWouldHaveCome; }, 20000));
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (listener.allOnMessageThread);
    EXPECT_EQ (online.server.getRequestCount ("/doc.json"), 1);
    EXPECT_FALSE (checker.isBusy());
    EXPECT_EQ (checker.getResult(), Result::newVersionAvailable);

    // A later check whose request fails keeps the old document but reports no new version.
    online.server.setResponse ("/doc.json", { 500, "down", "text/plain" });
    checker.check (&listener);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return listener.calls > 1; }, 20000));
    // The same listener was passed to check three times by now, yet one more check adds one call:
    // it is listed once.
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (online.server.getRequestCount ("/doc.json"), 2);
    EXPECT_EQ (checker.getResult(), Result::checkFailed);
    EXPECT_FALSE (checker.isNewVersionAvailable());
    EXPECT_EQ (checker.getStatusCode(), 500);

    // A removed listener hears nothing more.
    checker.removeListener (&listener);
    online.server.setResponse ("/doc.json", { 200, newer });
    RecordingListener other;
    checker.check (&other);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return other.calls > 0; }, 20000));
    // The other listener's call shows that the check has finished, so a call to the removed one
    // would have been counted.
    EXPECT_EQ (listener.calls, 2);
}

TEST (PluginLatestVersionCheckerThreads, DestructionDuringAHangingRequestReturnsPromptly)
{
    kztest::OnlineFixture online;
    online.server.setResponse ("/doc.json", kztest::LocalHttpServer::Response::hanging());

    // Two checks hang on the same server; the second one's request ends only by its own
    // time-out, which marks the moment the first one's would have ended too.
    RecordingListener listener, referenceListener;
    auto checker = std::make_unique<Checker> (online.server.url ("/doc.json"));
    auto reference = std::make_unique<Checker> (online.server.url ("/doc.json"));
    // Both requests must have reached the server before the first checker is destroyed; otherwise
    // the test might cancel a check that had not yet begun to wait.
    const kztest::Awaited bothRequested ([&] { return online.server.getRequestCount ("/doc.json") == 2; });
    checker->check (&listener);
    reference->check (&referenceListener);
    ASSERT_TRUE (bothRequested.runMessageLoopUntilTrue());

    // Cancelled, not sat out: destruction ends while the reference request still waits. A
    // worker that outlived the 20000 ms wait would be killed, which fails the run on its assertion.
    checker.reset();
    EXPECT_FALSE (reference->isDone());

    // The worker started no hand-over: whatever was posted meanwhile reaches nobody.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
    // The listener is still alive here, so a stray call would be counted rather than hit a dead
    // object.
    EXPECT_EQ (listener.calls, 0);

    // Destroyed in mid-request as well, again without a call to its listener.
    reference.reset();
    EXPECT_EQ (referenceListener.calls, 0);
}

TEST (OnlineUtilsThreads, ProbeNeedsANetworkAndStopsAtTheFirstAnswer)
{
    kztest::OnlineFixture online;
    online.server.setResponse ("/second", { 200, "ok", "text/plain" });
    online.server.setResponse ("/third", { 200, "ok", "text/plain" });

    EXPECT_TRUE (cmn::OnlineUtils::isUrlReachable (online.server.url ("/probe")));
    EXPECT_TRUE (cmn::OnlineUtils::isUrlReachable (online.server.url ("/missing"))); // any answer counts
    EXPECT_FALSE (cmn::OnlineUtils::isUrlReachable (kztest::LocalHttpServer::closedPortUrl()));

    auto endpoints = kztest::OnlineFixture::makeEndpoints (online.server);
    // The order matters: the first site refuses, the second answers, and the third must therefore
    // get no request.
    endpoints.probeSites = { kztest::LocalHttpServer::closedPortUrl(), online.server.url ("/second"),
                             online.server.url ("/third") };
    {
        cmn::OnlineEndpoints::ScopedOverride probes (endpoints);
        EXPECT_TRUE (cmn::OnlineUtils::isInternetAvailable());
        EXPECT_EQ (online.server.getRequestCount ("/second"), 1);
        EXPECT_EQ (online.server.getRequestCount ("/third"), 0);
    }
    {
        // Takes the place of the fixture's answer until the block ends. The third site would
        // answer, so its count of 0 shows that isUrlReachable asks about the network before it
        // sends anything.
        kvb::NetworkState::ScopedQuery offline ([] { return false; });
        EXPECT_FALSE (cmn::OnlineUtils::isConnectedToInternet());
        EXPECT_FALSE (cmn::OnlineUtils::isUrlReachable (online.server.url ("/third")));
        EXPECT_EQ (online.server.getRequestCount ("/third"), 0);
    }
}

// The tables as the kernel writes them, cut to what matters.
TEST (NetworkState, OnlyAUsableDefaultRouteCountsAsANetwork)
{
    const juce::String v4Head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // Destination and mask of zero mark a default route. The flags are hexadecimal bits: 0003 is
    // up with a gateway, 0002 below lacks the up bit 0001, and 0201 is up but carries the reject
    // bit 0200.
    const juce::String v4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const juce::String v4Local = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const juce::String v4DefaultDown = "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    const juce::String v4DefaultReject = "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n";
    const juce::String v6Zero = "00000000000000000000000000000000";
    const juce::String v6Default = v6Zero + " 00 " + v6Zero + " 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n";
    // The prefix length after the destination is hexadecimal, so 40 means 64 bits. As it is not
    // 00, this row is no default route although it is up.
    const juce::String v6LinkLocal = "fe800000000000000000000000000000 40 " + v6Zero + " 00 " + v6Zero + " 00000100 00000002 00000000 00000001     eth0\n";
    // Destination and prefix length are zero, as in a real default route; the flags, which hold
    // the reject bit and lack the up bit, and the device lo tell it apart.
    const juce::String v6LoopbackReject = v6Zero + " 00 " + v6Zero + " 00 " + v6Zero + " ffffffff 00000001 00000000 00200200       lo\n";
    const juce::String v6Loopback = "00000000000000000000000000000001 80 " + v6Zero + " 00 " + v6Zero + " 00000000 00000002 00000000 80200001       lo\n";

    struct Case { const char* name; juce::String v4, v6; bool connected; };
    // A usable default route in either table is enough. Malformed or empty tables count as no
    // network instead of failing.
    const Case cases[] = {
        { "IPv4 default route", v4Head + v4Local + v4Default, v6LinkLocal + v6LoopbackReject, true },
        { "IPv6 default route only", v4Head, v6LinkLocal + v6Default + v6Loopback, true },
        { "only local links", v4Head + v4Local, v6LinkLocal + v6Loopback + v6LoopbackReject, false },
        { "default route down", v4Head + v4DefaultDown, {}, false },
        { "reject default route", v4Head + v4DefaultReject, v6LoopbackReject, false },
        { "default route through loopback", v4Head + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", {}, false },
        { "empty tables", {}, {}, false },
        { "garbage", "eth0 zz\n\n\t\n", "00 eth0\n", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kvb::NetworkState::hasDefaultRoute (c.v4, c.v6), c.connected) << c.name;
}

TEST (NetworkState, OnlyAnAddressBeyondLoopbackCounts)
{
    using juce::IPAddress;
    struct Case { juce::Array<IPAddress> addresses; bool connected; };
    const Case cases[] = {
        { {}, false },
        { { IPAddress ("127.0.0.1"), IPAddress ("::1") }, false },
        { { IPAddress ("127.0.1.1"), IPAddress ("0.0.0.0") }, false },
        { { IPAddress ("127.0.0.1"), IPAddress ("192.168.1.5") }, true },
        { { IPAddress ("fe80::1") }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kvb::NetworkState::hasNonLoopbackAddress (c.addresses), c.connected);

    // The blank in the product name becomes an underscore in the document's file name.
    EXPECT_EQ (cmn::OnlineEndpoints::getBuiltIn().getUpdateDocumentUrl ("Korvane Zembrik"),
               "https://korvane.example/Korvane_Zembrik.json");
    // A path that starts with a slash is joined to the web root with a single slash between them.
    EXPECT_EQ (cmn::OnlineEndpoints::getBuiltIn().join ("/deals.json"), "https://korvane.example/deals.json");
    EXPECT_EQ (cmn::OnlineEndpoints::getBuiltIn().probeSites.size(), 4);
}
