/*
 * Runs the update check, the promotion bar and the About dialog inside a real editor, with a local
 * HTTP server answering for the update document. A check first puts a progress message over the
 * editor, which its outcome then replaces: a separate window for a newer version, a message box
 * for anything else. Clicks and results arrive through the message loop, so the tests wait for a
 * state and not for a fixed time. Where nothing may appear, they first empty the message queue,
 * since a late message could still open something. Responses and stored settings have to be set
 * before the step that reads them.
 */
#include <gtest/gtest.h>

#include "online/AboutPanel.h"
#include "online/PluginLatestVersionChecker.h"
#include "online/PluginLatestVersionUserDialog.h"
#include "online/PluginPromoBar.h"
#include "tests/support/Pictures.h"
#include "tests/unit/editor/EditorTestSupport.h"
#include "tests/unit/online/OnlineTestSupport.h"
#include "ui/editor/FullClientDialog.h"

namespace
{
using kztest::findDialog;

using kztest::visibleDialogs;

// Gives nullptr both for a missing dialog and for one that holds something else, such as the About
// page, so callers need a single null check.
cmn::FullClientDialog::MessageBox* messageBoxOf (cmn::FullClientDialog* dialog)
{
    return dialog != nullptr ? dynamic_cast<cmn::FullClientDialog::MessageBox*> (dialog->getContent()) : nullptr;
}

// The one message over the editor whose text starts so, or nullptr.
cmn::FullClientDialog::MessageBox* findMessage (juce::Component& editor, const juce::String& start)
{
    // Matching the start of the text tells the progress message from an answer while either may be
    // on screen.
    for (auto* dialog : visibleDialogs (editor))
        if (auto* box = messageBoxOf (dialog); box != nullptr && box->getText().startsWith (start))
            return box;
    return nullptr;
}

using kztest::findDialogWindow;

const juce::String documentPath = "/Korvane-Zembrik.json";
const juce::String checkRunning = "Checking for a newer version of \"Korvane-Zembrik\"...";

// Builds an update document with a Linux entry alone, so "1.0.1" gives {"Linux": {"version":
// "1.0.1", ...}}. The version is inserted without escaping and must not contain quotes or
// backslashes.
juce::String linuxVersion (const char* version)
{
    return juce::String (R"({"Linux": {"version": ")") + version + R"(", "notes": "n", "url": "https://korvane.example/get"}})";
}

// The members are built after the base fixture and before the test body, so an editor opened in
// the body already finds the local server and the VST3 wrapper type in place.
struct EditorOnline : kztest::EditorFixture
{
    kztest::OnlineFixture online;
    kztest::ScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
};

using EditorUpdateCheckThreads = EditorOnline;
using EditorPromoBar = EditorOnline;
} // namespace

TEST_F (EditorUpdateCheckThreads, EachOutcomeGetsItsOwnAnswer)
{
    struct Case
    {
        const char* name;
        bool onNetwork;
        bool probeAnswers;
        kztest::LocalHttpServer::Response response;
        // Null stands for the newer-version case, which is answered by a window and not by a
        // message over the editor.
        const char* message;
    };
    // The last two cases offer a newer version on the server, yet must not report it: the check
    // has to give up before it asks for the document.
    const Case cases[] = {
        { "newer", true, true, { 200, linuxVersion ("1.0.1") }, nullptr },
        { "same", true, true, { 200, linuxVersion ("1.0.0") }, "The current version of \"Korvane-Zembrik\" is up to date." },
        { "server error", true, true, { 500, "down", "text/plain" },
          "The check for a newer version of \"Korvane-Zembrik\" could not be completed: the update server sent no usable answer." },
        { "not JSON", true, true, { 200, "<html>" },
          "The check for a newer version of \"Korvane-Zembrik\" could not be completed: the update server sent no usable answer." },
        { "malformed version", true, true, { 200, linuxVersion ("v2.0.0") },
          "The check for a newer version of \"Korvane-Zembrik\" could not be completed: the update server sent no usable answer." },
        { "maker's sites do not answer", true, false, { 200, linuxVersion ("1.0.1") },
          "The check for a newer version of \"Korvane-Zembrik\" could not be completed: the update server could not be reached." },
        { "no network", false, true, { 200, linuxVersion ("1.0.1") }, "No internet sites seem to be accessible from your computer." },
    };

    auto& sizedEditor = openSizedEditor ({ 869, 478 });
    auto* checker = sizedEditor.getVersionChecker();
    ASSERT_NE (checker, nullptr);
    EXPECT_EQ (checker->getRequestAddress(), online.server.url (documentPath));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        online.server.setResponse (documentPath, c.response);
        // Both overrides last for one pass of the loop, so no case inherits the network state or
        // the probe sites of the one before.
        kvb::NetworkState::ScopedQuery network ([&c] { return c.onNetwork; });
        auto endpoints = kztest::OnlineFixture::makeEndpoints (online.server);
        if (! c.probeAnswers)
            endpoints.probeSites = { kztest::LocalHttpServer::closedPortUrl() };
        cmn::OnlineEndpoints::ScopedOverride probes (endpoints);

        sizedEditor.checkForLatestUpdate();
        sizedEditor.checkForLatestUpdate(); // while the first runs: no second check, no second message
        EXPECT_EQ (visibleDialogs (sizedEditor).size(), 1u);

        if (c.message == nullptr)
        {
            // The window opens only after the check has finished its work, hence the long limit of
            // 20 seconds.
            ASSERT_TRUE (kztest::runMessageLoopUntil ([] { return findDialogWindow() != nullptr; }, 20000));
            auto* window = findDialogWindow();
            EXPECT_NE (dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent()), nullptr);
            EXPECT_TRUE (visibleDialogs (sizedEditor).empty()); // the running message went with the answer
            // The window has to be gone before the next case starts, or that case would find this
            // one's window and take it for its own.
            window->exitModalState (0);
            ASSERT_TRUE (kztest::runMessageLoopUntil ([] { return findDialogWindow() == nullptr; }));
        }
        else
        {
            ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return findMessage (sizedEditor, c.message) != nullptr; }, 20000));
            // The list is read again after the answer appears, to make sure that the progress
            // message did not stay underneath it.
            const auto shown = visibleDialogs (sizedEditor);
            ASSERT_EQ (shown.size(), 1u); // the answer replaced the running message
            EXPECT_FLOAT_EQ (shown[0]->getDimAlpha(), 0.5f);
            auto* box = findMessage (sizedEditor, c.message);
            ASSERT_EQ (box->getButtons().size(), 1u);
            EXPECT_EQ (box->getButtons()[0]->getButtonText(), "Okay");
            EXPECT_EQ (findDialogWindow(), nullptr);
            box->getButtons()[0]->triggerClick();
            ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return visibleDialogs (sizedEditor).empty(); }));
        }
    }

    // One document request per check that reached the server.
    EXPECT_EQ (online.server.getRequestCount (documentPath), 5);
}

TEST_F (EditorUpdateCheckThreads, TheUserSeesThatTheCheckRunsAndMayCancelIt)
{
    // The server accepts the request but holds back the answer, which keeps the check running for
    // as long as the test needs it.
    online.server.setResponse (documentPath, kztest::LocalHttpServer::Response::hanging());
    auto& sizedEditor = openSizedEditor ({ 869, 478 });

    // Chosen from the menu, the check says at once that it runs.
    const auto& items = sizedEditor.getMainMenuItems();
    // The entry is looked up by its text, so the test does not depend on its position in the menu.
    const auto entry = std::find_if (items.begin(), items.end(), [] (auto& item) { return item.text == "Check for latest update..."; });
    ASSERT_NE (entry, items.end());
    const kztest::Awaited requested ([&] { return online.server.getRequestCount (documentPath) == 1; });
    sizedEditor.selectedRowsChanged ((int) std::distance (items.begin(), entry));
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return findMessage (sizedEditor, checkRunning) != nullptr; }));
    auto* running = findMessage (sizedEditor, checkRunning);
    EXPECT_EQ (running->getText(), checkRunning);
    ASSERT_EQ (running->getButtons().size(), 1u);
    EXPECT_EQ (running->getButtons()[0]->getButtonText(), "Cancel");
    // The dialog the editor keeps as its progress dialog must be the one on screen, because the
    // editor later has to take down exactly that one.
    EXPECT_EQ (sizedEditor.getUpdateCheckProgressDialog(), findDialog (sizedEditor));
    EXPECT_FALSE (sizedEditor.getUpdateCheckProgressDialog()->isClosableByOutsideClick());
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (sizedEditor), "update-check-running.png"));
    // The request must have reached the server before the cancel; otherwise the later count of 1
    // would not show that the first check was reused.
    ASSERT_TRUE (requested.runMessageLoopUntilTrue());

    // Cancelled, the message goes and the answer will not be shown.
    running->getButtons()[0]->triggerClick();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return visibleDialogs (sizedEditor).empty(); }));
    // Cancelling takes away the message but does not stop the check, which still waits for the
    // server.
    EXPECT_TRUE (sizedEditor.getVersionChecker()->isBusy());

    // Chosen again while the first check still waits: the message is back, no second request
    // goes out, and the answer of the running check is shown.
    sizedEditor.checkForLatestUpdate();
    // The message must be there as soon as the call returns, with no message loop in between.
    ASSERT_NE (findMessage (sizedEditor, checkRunning), nullptr);
    // Letting go of the connection without a response ends the check, and the user is told that
    // the server could not be reached.
    online.server.releaseHangingConnections();
    const auto unreachable = "The check for a newer version of \"Korvane-Zembrik\" could not be completed: the update server could not be reached.";
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return findMessage (sizedEditor, unreachable) != nullptr; }, 20000));
    EXPECT_EQ (visibleDialogs (sizedEditor).size(), 1u);
    // The editor must forget its progress dialog once the answer has replaced it.
    EXPECT_EQ (sizedEditor.getUpdateCheckProgressDialog(), nullptr);
    EXPECT_EQ (online.server.getRequestCount (documentPath), 1);

    // A cancelled check that ends shows nothing.
    findMessage (sizedEditor, unreachable)->getButtons()[0]->triggerClick();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return visibleDialogs (sizedEditor).empty(); }));
    online.server.setResponse (documentPath, { 200, linuxVersion ("1.0.0") });
    sizedEditor.checkForLatestUpdate();
    ASSERT_NE (findMessage (sizedEditor, checkRunning), nullptr);
    const kztest::Awaited ended ([&] { return ! sizedEditor.getVersionChecker()->isBusy(); });
    findMessage (sizedEditor, checkRunning)->getButtons()[0]->triggerClick();
    ASSERT_TRUE (ended.runMessageLoopUntilTrue());
    // The call returns false once the queue is empty, so the loop handles whatever the finished
    // check has posted before the test looks for windows.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
    EXPECT_TRUE (visibleDialogs (sizedEditor).empty());
    EXPECT_EQ (findDialogWindow(), nullptr);
}

TEST_F (EditorUpdateCheckThreads, ClosingTheEditorDuringACheckShowsNothing)
{
    online.server.setResponse (documentPath, kztest::LocalHttpServer::Response::hanging());

    // A second check on the same server ends only by its request's own time-out, which marks
    // the moment the editor's would have ended too.
    auto& sizedEditor = openSizedEditor ({ 869, 478 });
    // This checker belongs to the test and not to the editor, so closing the editor leaves it
    // waiting.
    cmn::PluginLatestVersionChecker reference (online.server.url (documentPath));
    const kztest::Awaited bothRequested ([&] { return online.server.getRequestCount (documentPath) == 2; });
    sizedEditor.checkForLatestUpdate();
    reference.check (nullptr);
    // Both requests have to be waiting at the server before the editor closes, or there would be
    // nothing in flight to cancel.
    ASSERT_TRUE (bothRequested.runMessageLoopUntilTrue());

    // The editor's request is cancelled, not sat out, and nothing posted meanwhile opens a window.
    closeEditor();
    // The reference is still waiting, so closing the editor took less time than the request's
    // time-out.
    EXPECT_FALSE (reference.isDone());
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
    EXPECT_EQ (findDialogWindow(), nullptr);
}

TEST_F (EditorPromoBar, ShownAfterTwelveHoursAndDismissedForTheEditorsLife)
{
    auto settings = cmn::SettingsFile::getInstance();
    const auto now = juce::Time::currentTimeMillis();
    // In milliseconds, like the stored time: 12 hours are 43200000. A double holds present-day
    // millisecond times exactly.
    const juce::int64 hour = 3600 * 1000;

    // The stored time has to be written before the editor opens. Eleven hours is still too recent
    // for the bar.
    settings->setProperty ("pb", (double) (now - 11 * hour));
    openSizedEditor ({ 869, 478 });
    EXPECT_EQ (editor->getPromoBar(), nullptr);
    EXPECT_EQ (editor->getHeight(), 510);
    closeEditor();

    // One second past the limit, so the case does not hang on how an age of exactly 12 hours is
    // treated.
    settings->setProperty ("pb", (double) (now - 12 * hour - 1000));
    auto& e = openSizedEditor ({ 869, 478 });
    auto* bar = dynamic_cast<cmn::PluginPromoBar*> (e.getPromoBar());
    ASSERT_NE (bar, nullptr);
    // Showing the bar stores the current time anew, and that is what keeps it out of the last
    // editor of this test.
    EXPECT_GE (settings->getDouble ("pb", 0.0), (double) now);
    // The bar adds its 60 pixels below the editor's 510, so the existing content keeps its place;
    // dismissing it gives them back.
    EXPECT_EQ (e.getHeight(), 510 + 60);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 510, 869, 60));

    bar->getDismissButton().triggerClick();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return e.getPromoBar() == nullptr; }));
    EXPECT_EQ (e.getHeight(), 510);
    closeEditor();

    // Within 12 hours of showing, the next editor has none.
    openSizedEditor ({ 869, 478 });
    EXPECT_EQ (editor->getPromoBar(), nullptr);
}

TEST_F (EditorPromoBar, AboutOpensOverTheEditor)
{
    auto& e = openSizedEditor ({ 869, 478 });
    // With two rows the valid indexes are 0 and 1, so this confirms that row 1 exists before it is
    // chosen.
    ASSERT_EQ (e.getNumRows(), 2);
    e.selectedRowsChanged (1); // "About..."
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return findDialog (e) != nullptr; }));
    auto* dialog = findDialog (e);
    EXPECT_NE (dynamic_cast<cmn::AboutPanel*> (dialog->getContent()), nullptr);
    EXPECT_FLOAT_EQ (dialog->getDimAlpha(), 0.5f);
    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_NE (dialog->getDismissButton(), nullptr);
}
