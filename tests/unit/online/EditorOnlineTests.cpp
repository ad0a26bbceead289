#include <gtest/gtest.h>

#include "online/AboutPanel.h"
#include "online/PluginLatestVersionChecker.h"
#include "online/PluginLatestVersionUserDialog.h"
#include "online/PluginPromoBar.h"
#include "tests/unit/editor/EditorTestSupport.h"
#include "tests/unit/online/OnlineTestSupport.h"
#include "ui/editor/FullClientDialog.h"

namespace
{
cmn::FullClientDialog* findDialog (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
            return dialog;
    return nullptr;
}

juce::DialogWindow* findDialogWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return window;
    return nullptr;
}

const juce::String documentPath = "/Korvane-Zembrik.json";

juce::String linuxVersion (const char* version)
{
    return juce::String (R"({"Linux": {"version": ")") + version + R"(", "notes": "n", "url": "https://korvane.example/get"}})";
}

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
    struct Case { const char* name; bool onNetwork; kztest::LocalHttpServer::Response response; const char* message; };
    const Case cases[] = {
        { "newer", true, { 200, linuxVersion ("1.0.1") }, nullptr },
        { "same", true, { 200, linuxVersion ("1.0.0") }, "The current version of \"Korvane-Zembrik\" is up to date." },
        { "server error", true, { 500, "down", "text/plain" }, "The check for a newer version of \"Korvane-Zembrik\" could not be completed" },
        { "not JSON", true, { 200, "<html>" }, "The check for a newer version of \"Korvane-Zembrik\" could not be completed" },
        { "offline", false, { 200, linuxVersion ("1.0.1") }, "No internet sites seem to be accessible from your computer." },
    };

    auto& editor = openSizedEditor ({ 869, 478 });
    auto* checker = editor.getVersionChecker();
    ASSERT_NE (checker, nullptr);
    EXPECT_EQ (checker->getRequestAddress(), online.server.url (documentPath));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        online.server.setResponse (documentPath, c.response);
        kvb::NetworkState::ScopedQuery network ([&c] { return c.onNetwork; });

        editor.checkForLatestUpdate();
        editor.checkForLatestUpdate(); // while the first runs: dropped

        if (c.message == nullptr)
        {
            ASSERT_TRUE (kztest::runMessageLoopUntil ([] { return findDialogWindow() != nullptr; }, 20000));
            auto* window = findDialogWindow();
            EXPECT_NE (dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent()), nullptr);
            EXPECT_EQ (findDialog (editor), nullptr);
            window->exitModalState (0);
            ASSERT_TRUE (kztest::runMessageLoopUntil ([] { return findDialogWindow() == nullptr; }, 5000));
        }
        else
        {
            ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return findDialog (editor) != nullptr; }, 20000));
            auto* box = dynamic_cast<cmn::FullClientDialog::MessageBox*> (findDialog (editor)->getContent());
            ASSERT_NE (box, nullptr);
            EXPECT_TRUE (box->getText().startsWith (c.message)) << box->getText();
            ASSERT_EQ (box->getButtons().size(), 1u);
            EXPECT_EQ (box->getButtons()[0]->getButtonText(), "Okay");
            EXPECT_EQ (findDialogWindow(), nullptr);
            box->getButtons()[0]->triggerClick();
            ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return findDialog (editor) == nullptr; }, 5000));
        }
    }

    // One document request per answered check; the offline one asked for none.
    EXPECT_EQ (online.server.getRequestCount (documentPath), 4);
}

TEST_F (EditorUpdateCheckThreads, ClosingTheEditorDuringACheckShowsNothing)
{
    online.server.setResponse (documentPath, kztest::LocalHttpServer::Response::hanging());

    auto& editor = openSizedEditor ({ 869, 478 });
    editor.checkForLatestUpdate();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return online.server.getRequestCount (documentPath) == 1; }, 10000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    closeEditor();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    kztest::runMessageLoopFor (1500);
    EXPECT_EQ (findDialogWindow(), nullptr);
}

TEST_F (EditorPromoBar, ShownAfterTwelveHoursAndDismissedForTheEditorsLife)
{
    auto settings = cmn::SettingsFile::getInstance();
    const auto now = juce::Time::currentTimeMillis();
    const juce::int64 hour = 3600 * 1000;

    settings->setProperty ("pb", (double) (now - 11 * hour));
    openSizedEditor ({ 869, 478 });
    EXPECT_EQ (editor->getPromoBar(), nullptr);
    EXPECT_EQ (editor->getHeight(), 510);
    closeEditor();

    settings->setProperty ("pb", (double) (now - 12 * hour - 1000));
    auto& e = openSizedEditor ({ 869, 478 });
    auto* bar = dynamic_cast<cmn::PluginPromoBar*> (e.getPromoBar());
    ASSERT_NE (bar, nullptr);
    EXPECT_GE (settings->getDouble ("pb", 0.0), (double) now);
    EXPECT_EQ (e.getHeight(), 510 + 60);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 510, 869, 60));

    bar->getDismissButton().triggerClick();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return e.getPromoBar() == nullptr; }, 2000));
    EXPECT_EQ (e.getHeight(), 510);
    closeEditor();

    // Within 12 hours of showing, the next editor has none.
    openSizedEditor ({ 869, 478 });
    EXPECT_EQ (editor->getPromoBar(), nullptr);
}

TEST_F (EditorPromoBar, AboutOpensOverTheEditor)
{
    auto& e = openSizedEditor ({ 869, 478 });
    ASSERT_EQ (e.getNumRows(), 2);
    e.selectedRowsChanged (1); // "About..."
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return findDialog (e) != nullptr; }, 5000));
    auto* dialog = findDialog (e);
    EXPECT_NE (dynamic_cast<cmn::AboutPanel*> (dialog->getContent()), nullptr);
    EXPECT_FLOAT_EQ (dialog->getDimAlpha(), 0.5f);
    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_NE (dialog->getDismissButton(), nullptr);
}
