/*
 * Exercises the update downloader against a local HTTP server: which addresses it accepts, how it
 * names the target file, how it checks the received size, how it treats redirects, and how it is
 * cancelled. Most tests first let a checker read a small JSON document from that server, because
 * the downloader takes the announced size from the checker. A downloader is then built on that
 * checker, an address and a temporary folder, and is run directly, on a worker thread or behind
 * its progress window. Once it has finished, the tests compare its result text, the saved file,
 * the recorded open calls and the server's request counts.
 */
#include <gtest/gtest.h>

#include "online/PluginLatestVersionChecker.h"
#include "online/PluginLatestVersionDownloader.h"
#include "platform/SafeOpener.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/online/OnlineTestSupport.h"
#include "tests/support/RecordingOpener.h"

#include <thread>
#include <unistd.h>

using Checker = cmn::PluginLatestVersionChecker;
using Downloader = cmn::PluginLatestVersionDownloader;

namespace
{
// The product accepts https only; the local server speaks plain http, so the tests widen the
// rule to one path prefix of their server and nothing else.
class TestDownloader : public Downloader
{
public:
    TestDownloader (const Checker& c, const juce::String& address, const juce::File& folder, juce::String allowedPrefix)
        : Downloader (c, address, folder), allowed (std::move (allowedPrefix))
    {
    }

    // Reached on the launchThread() path, through the message loop, so a plain bool is enough.
    // Tests that call run() themselves leave it false and wait by returning from run() or joining
    // the thread.
    void threadComplete (bool) override { completed = true; }
    bool completed = false;

protected:
    // Compares the whole address, parameters included, with the prefix. With a prefix ending in
    // "/allowed/", an address under "/plain/" on the same server is refused, which is what the
    // redirect test relies on.
    bool acceptsAddress (const juce::URL& url) const override { return url.toString (true).startsWith (allowed); }

private:
    juce::String allowed;
};

struct NullListener : Checker::Listener
{
    bool told = false;
    void versionCheckFinished (Checker&) override { told = true; }
};

// Builds text of exactly the given number of bytes by cycling through a to z; the characters are
// ASCII, so characters and bytes count the same. payload (28) ends in "zab", and truncated or
// reordered content would not compare equal.
juce::String payload (int bytes)
{
    juce::String s;
    for (int i = 0; i < bytes; ++i)
        s << juce::String::charToString ((juce::juce_wchar) ('a' + i % 26));
    return s;
}

class DownloaderThreads : public ::testing::Test
{
protected:
    kztest::OnlineFixture online;
    // createTempFile only picks an unused name; the directory itself comes into being in SetUp.
    juce::File folder = juce::File::createTempFile ("kz_downloads");
    kztest::RecordingOpener recorder;
    // Declared after recorder because members are initialised in declaration order and this one
    // binds to a part of it.
    std::vector<juce::StringArray>& opened = recorder.opened;

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    // A checker that has read a document announcing the given download size (0: none).
    std::unique_ptr<Checker> checkerAnnouncing (juce::int64 size)
    {
        // The size is part of the path, so checkers for different sizes read different documents
        // from the one server, such as "/doc20000.json" and "/doc0.json". For 0 the document still
        // carries a size field, with the value 0.
        const auto path = "/doc" + juce::String (size) + ".json";
        online.server.setResponse (path, { 200, "{\"Linux\": {\"version\": \"1.1.0\", \"url\": \"https://korvane.example/\", \"size\": "
                                                    + juce::String (size) + "}}" });
        auto checker = std::make_unique<Checker> (online.server.url (path));
        NullListener listener;
        checker->check (&listener);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void and
        // this one returns the checker.
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return listener.told; }, 20000));
        EXPECT_EQ (checker->getDownloadSize(), size);
        return checker;
    }

    juce::String allowed() const { return online.server.url ("/allowed/"); }
};
} // namespace

TEST (PluginLatestVersionDownloaderRules, OnlyHttpsAndANameThatCannotLeaveTheFolder)
{
    struct Case { const char* address; bool accepted; const char* fileName; };
    // The file name is the product name, "10" and the extension taken from the last part of the
    // path. "tar.gz?token=1" gives "gz": only the last extension counts and the query is ignored.
    // "a.b/c" has its dot in a directory, so it falls back to "msi", and "s$h" loses the "$" and
    // becomes "sh". Refused addresses still get a name, as naming and acceptance are separate
    // steps.
    const Case cases[] = {
        { "https://korvane.example/dl/Korvane-Zembrik-1.0.1.tar.gz?token=1", true, "Korvane-Zembrik10.gz" },
        { "https://korvane.example/dl/setup", true, "Korvane-Zembrik10.msi" },
        { "https://korvane.example/a.b/c", true, "Korvane-Zembrik10.msi" },
        { "https://korvane.example/x.s%2F..h", true, "Korvane-Zembrik10.h" },
        { "https://korvane.example/x.s$h", true, "Korvane-Zembrik10.sh" },
        { "HTTPS://korvane.example/", true, "Korvane-Zembrik10.msi" },
        { "http://korvane.example/setup.deb", false, "Korvane-Zembrik10.deb" },
        { "file:///tmp/setup.deb", false, "Korvane-Zembrik10.deb" },
        { "ftp://korvane.example/setup.deb", false, "Korvane-Zembrik10.deb" },
        { "https://", false, "Korvane-Zembrik10.msi" },
    };

    const auto folder = juce::File::createTempFile ("kz_names");
    folder.createDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        const juce::URL url (c.address);
        EXPECT_EQ (Downloader::isAcceptedAddress (url), c.accepted);
        const auto file = Downloader::makeTargetFile (folder, "Korvane-Zembrik", url);
        // Holds only if nothing from the address adds a path separator or a parent step to the
        // name.
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileName(), c.fileName);
    }

    // A taken name gets "_1", then "_2".
    const juce::URL url ("https://korvane.example/setup.deb");
    // The suffix depends on files that really exist, so each name is created on disk before the
    // next one is asked for.
    folder.getChildFile ("Korvane-Zembrik10.deb").create();
    EXPECT_EQ (Downloader::makeTargetFile (folder, "Korvane-Zembrik", url).getFileName(), "Korvane-Zembrik10_1.deb");
    folder.getChildFile ("Korvane-Zembrik10_1.deb").create();
    EXPECT_EQ (Downloader::makeTargetFile (folder, "Korvane-Zembrik", url).getFileName(), "Korvane-Zembrik10_2.deb");
    folder.deleteRecursively();
}

TEST_F (DownloaderThreads, SavesWhatArrivedWhenItMatchesTheAnnouncedSizeAndOpensTheFolder)
{
    struct Case
    {
        const char* name;
        juce::int64 announced;
        kztest::LocalHttpServer::Response response;
        const char* resultStart; // "" for success
    };
    const auto body = payload (20000);
    kztest::LocalHttpServer::Response shortBody { 200, payload (5000) };
    // Promises 20000 bytes while only 5000 are sent. The announced size is also 20000, so the case
    // shows a broken transfer being reported as a failed download and not as an incomplete one.
    shortBody.declaredLength = 20000; // the connection closes early

    const Case cases[] = {
        { "size matches", 20000, { 200, body }, "" },
        { "no size announced", 0, { 200, body }, "" },
        { "fewer bytes than announced", 30000, { 200, body }, "The download is incomplete" },
        { "more bytes than announced", 100, { 200, body }, "The download is larger" },
        { "connection closes early", 20000, shortBody, "Failed to download from: " },
        { "404", 20000, { 404, "{}" }, "Failed to download from: " },
        { "500", 20000, { 500, "down" }, "Failed to download from: " },
    };

    // One checker per distinct announced size: the seven cases need four, for 20000, 0, 30000 and
    // 100. The map owns them beyond the loop, so each downloader's checker outlives it.
    std::map<juce::int64, std::unique_ptr<Checker>> checkers;
    for (const auto& c : cases)
        if (checkers.count (c.announced) == 0)
            checkers[c.announced] = checkerAnnouncing (c.announced);

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = "/allowed/Korvane-Zembrik-1.1.0-" + juce::String (index++) + ".tar.gz";
        online.server.setResponse (path, c.response);
        opened.clear();

        TestDownloader downloader (*checkers[c.announced], online.server.url (path), folder, allowed());
        // Called directly on the test's thread, so the download is over when the next line reads
        // the folder.
        downloader.run();

        const auto files = folder.findChildFiles (juce::File::findFiles, false);
        if (juce::String (c.resultStart).isEmpty())
        {
            EXPECT_TRUE (downloader.getResult().isEmpty()) << downloader.getResult();
            ASSERT_TRUE (downloader.getSavedFile().existsAsFile());
            EXPECT_EQ (downloader.getSavedFile().loadFileAsString(), body);
            // The saved file must not carry execute permission.
            EXPECT_NE (::access (downloader.getSavedFile().getFullPathName().toRawUTF8(), X_OK), 0);
            ASSERT_EQ (opened.size(), 1u);
            EXPECT_EQ (opened[0][1], folder.getFullPathName());
            // Empties the folder again; a later failing case expects to find no file at all.
            downloader.getSavedFile().deleteFile();
        }
        else
        {
            EXPECT_TRUE (downloader.getResult().startsWith (c.resultStart)) << downloader.getResult();
            EXPECT_TRUE (files.isEmpty());
            EXPECT_TRUE (opened.empty());
        }
    }
}

TEST_F (DownloaderThreads, EveryHopMustBeAccepted)
{
    auto checker = checkerAnnouncing (0);
    online.server.setResponse ("/allowed/file.tar.gz", { 200, payload (100) });
    // A relative redirect target resolves against the requesting address, giving
    // "/allowed/file.tar.gz", which still has the accepted prefix.
    online.server.setResponse ("/allowed/relative", { 302, {}, "text/plain", "file.tar.gz" });
    online.server.setResponse ("/allowed/away", { 302, {}, "text/plain", online.server.url ("/plain/file.tar.gz") });
    online.server.setResponse ("/plain/file.tar.gz", { 200, payload (100) });

    {
        TestDownloader followed (*checker, online.server.url ("/allowed/relative"), folder, allowed());
        followed.run();
        EXPECT_TRUE (followed.getResult().isEmpty()) << followed.getResult();
        EXPECT_EQ (online.server.getRequestCount ("/allowed/file.tar.gz"), 1);
    }
    {
        TestDownloader refused (*checker, online.server.url ("/allowed/away"), folder, allowed());
        refused.run();
        EXPECT_TRUE (refused.getResult().startsWith ("Only secure (https) downloads are accepted")) << refused.getResult();
        // Zero requests shows that the redirect target is judged before it is contacted, not after
        // its content has arrived.
        EXPECT_EQ (online.server.getRequestCount ("/plain/file.tar.gz"), 0);
    }
    {
        // The product's own rule refuses the plain-http server before any request.
        Downloader product (*checker, online.server.url ("/allowed/file.tar.gz"), folder);
        product.run();
        EXPECT_TRUE (product.getResult().startsWith ("Only secure (https) downloads are accepted"));
        // Still the one request made by the first block.
        EXPECT_EQ (online.server.getRequestCount ("/allowed/file.tar.gz"), 1);
    }
}

TEST_F (DownloaderThreads, CancelStopsAHangingDownloadAtOnce)
{
    auto checker = checkerAnnouncing (0);
    online.server.setResponse ("/allowed/hang.tar.gz", kztest::LocalHttpServer::Response::hanging());

    TestDownloader downloader (*checker, online.server.url ("/allowed/hang.tar.gz"), folder, allowed());
    // Waiting for the request to reach the server makes sure that the cancel hits a download
    // already waiting for its answer, not one that has yet to start.
    const kztest::Awaited requested ([&] { return online.server.getRequestCount ("/allowed/hang.tar.gz") == 1; });
    std::thread worker ([&] { downloader.run(); });
    ASSERT_TRUE (requested.runMessageLoopUntilTrue());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    downloader.signalThreadShouldExit();
    // The result is written by the worker, so it is read only after the join.
    worker.join();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0); // not the 10000 ms time-out
    EXPECT_EQ (downloader.getResult(), "Canceled by user");
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (DownloaderThreads, RunsBehindItsProgressWindow)
{
    auto checker = checkerAnnouncing (4000);
    online.server.setResponse ("/allowed/setup.tar.gz", { 200, payload (4000) });

    TestDownloader downloader (*checker, online.server.url ("/allowed/setup.tar.gz"), folder, allowed());
    downloader.launchThread();
    // The completion call needs a running message loop, so the test pumps it here instead of
    // blocking on the thread.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return downloader.completed; }, 20000));
    EXPECT_TRUE (downloader.getResult().isEmpty()) << downloader.getResult();
    // Of "setup.tar.gz" only the last extension survives; the rest of the name comes from the
    // product.
    EXPECT_EQ (downloader.getSavedFile().getFileName(), "Korvane-Zembrik10.gz");
    EXPECT_EQ (downloader.getSavedFile().getSize(), 4000);
}
