#include <gtest/gtest.h>

#include "platform/SafeOpener.h"
#include "support/PeerInput.h"
#include "support/Pictures.h"
#include "unit/editor/EditorTestSupport.h"
#include "unit/online/AboutPageThroughMenu.h"
#include "unit/online/OnlineTestSupport.h"
#include "unit/presets/PresetBrowserTestSupport.h"
#include "ui/presets/PresetsComp.h"

#include <cstdlib>

// A desktop whose xdg-open starts but finds no program to hand the target to (it then exits 3,
// "no method available"): the About page's links and "Open Preset Folder", clicked in the
// editor on the screen, end in the message that shows the address or path and copies it. An
// opener that succeeds (exit 0) brings no message.
namespace
{
using kztest::visibleDialogs;
using kztest::topMessage;
using kztest::buttonNamed;

/** A stand-in xdg-open first on PATH while it lives: it writes down its argument, then exits
    with the status the test gives it. */
class StandInOpener
{
public:
    StandInOpener()
    {
        folder.createDirectory();
        setExitStatus (3);
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\nstatus=$(cat '"
                                    + status.getFullPathName() + "')\n[ \"$status\" = killed ] && kill -KILL $$\nexit $status\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        ::setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~StandInOpener()
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    void setExitStatus (int exitStatus) { status.replaceWithText (juce::String (exitStatus)); }
    /** The next runs end by a signal instead of exiting. */
    void setKilled() { status.replaceWithText ("killed"); }

    /** The arguments of the runs so far, one a run. */
    juce::StringArray received() const
    {
        auto lines = juce::StringArray::fromTokens (log.loadFileAsString(), "\n", {});
        lines.removeEmptyStrings();
        return lines;
    }

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kz_xdg_open", {}, false);
    juce::File log = folder.getChildFile ("received.txt"), status = folder.getChildFile ("status.txt");
    juce::String previousPath;
};

struct FailingOpener : kztest::EditorFixture
{
    kztest::OnlineFixture online;
    kztest::ScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    StandInOpener standIn;

    FailingOpener() { juce::SystemClipboard::copyTextToClipboard ("something else"); }

    /** Clicks, waits for the stand-in's run with that target, then for the message it brings;
        checks that the message shows the target and that its copy button, clicked, copies it. */
    void expectMessageAfterRun (const std::function<void()>& click, int run, const juce::String& target,
                                const juce::String& copyButton, const juce::String& picture)
    {
        // The stand-in may have run before the message loop next runs.
        const kztest::Awaited ran ([&] { return standIn.received().size() == run; });
        const kztest::Awaited told ([&] { return topMessage (*editor) != nullptr; });
        click();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (ran.runMessageLoopUntilTrue());
        EXPECT_EQ (standIn.received()[run - 1], target);
        ASSERT_TRUE (told.runMessageLoopUntilTrue());

        auto* box = topMessage (*editor);
        EXPECT_TRUE (box->getText().startsWith ("No program could be started")) << box->getText();
        EXPECT_EQ (box->getText().fromFirstOccurrenceOf ("\n\n", false, false).removeCharacters ("\n"), target);
        EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (*editor), picture));

        auto* copy = buttonNamed (*box, copyButton);
        ASSERT_NE (copy, nullptr);
        const auto before = visibleDialogs (*editor).size();
        ASSERT_TRUE (kztest::clickThroughPeer (*copy));
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return visibleDialogs (*editor).size() == before - 1; }, 10000));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), target);
    }

    /** Clicks, waits for the stand-in's run, then for its exit to have been handled: no message. */
    void expectNoMessageAfterRun (const std::function<void()>& click, int run)
    {
        const kztest::Awaited ran ([&] { return standIn.received().size() == run; });
        const kztest::Awaited handled ([&] { return standIn.received().size() == run && kvb::SafeOpener::getNumWatchedOpeners() == 0; });
        click();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (ran.runMessageLoopUntilTrue());
        ASSERT_TRUE (handled.runMessageLoopUntilTrue());
        EXPECT_TRUE (kztest::dispatchPendingMessages());
        EXPECT_EQ (topMessage (*editor), nullptr);
    }
};
} // namespace

TEST_F (FailingOpener, AboutPageLinksShowTheAddressWhenTheOpenerFails)
{
    auto& e = openEditor();
    kztest::showOnDesktop (e);
    auto* page = kztest::openAboutPageThroughMenu (e);
    ASSERT_NE (page, nullptr);

    expectMessageAfterRun ([&] { ASSERT_TRUE (kztest::clickThroughPeer (page->getWebsiteButton())); }, 1,
                           "https://korvane.example/", "Copy Address", "opener-failed-website.png");
    EXPECT_TRUE (page->isShowing()) << "the About page stays under the message";

    // An opener that did its job: nothing is said.
    standIn.setExitStatus (0);
    expectNoMessageAfterRun ([&] { ASSERT_TRUE (kztest::clickThroughPeer (page->getCommunityButton())); }, 2);
    EXPECT_EQ (standIn.received()[1], online.server.url ("/forums/"));
    EXPECT_EQ (visibleDialogs (e).size(), 1u) << "the About page alone";

    // An opener ended from outside (the session closing) did not fail to find a program.
    standIn.setKilled();
    expectNoMessageAfterRun ([&] { ASSERT_TRUE (kztest::clickThroughPeer (page->getContactButton())); }, 3);
    EXPECT_EQ (visibleDialogs (e).size(), 1u) << "the About page alone";
}

TEST_F (FailingOpener, OpenPresetFolderShowsThePathWhenTheOpenerFails)
{
    auto& e = openEditor();
    kztest::showOnDesktop (e);
    auto* bar = dynamic_cast<zbd::PresetsComp*> (e.getToolbar()->getPresetBar());
    ASSERT_NE (bar, nullptr);
    const auto folder = processor->getPresetManager()->getPresetsFolder();
    ASSERT_TRUE (folder.createDirectory());

    const auto clickOpenFolder = [&]
    {
        ASSERT_TRUE (kztest::openPopup (bar->getComboBox()));
        ASSERT_NE (bar->getActionToolbar(), nullptr);
        ASSERT_TRUE (kztest::clickThroughPeer (bar->getActionToolbar()->getOpenFolderButton()));
    };

    expectMessageAfterRun (clickOpenFolder, 1, folder.getFullPathName(), "Copy Path", "opener-failed-folder.png");

    standIn.setExitStatus (0);
    expectNoMessageAfterRun (clickOpenFolder, 2);
    EXPECT_EQ (standIn.received()[1], folder.getFullPathName());
}
