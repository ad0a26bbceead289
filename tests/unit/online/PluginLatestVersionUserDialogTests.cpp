/*
 * Checks the dialog that offers a newer release: its layout, texts and painted look, and what each
 * way of closing it does. A checker first reads a document from the local server and so learns the
 * version and the download page. The dialog is then either built directly, to be measured and
 * painted, or shown in its own modal window and closed by OK, Cancel or Escape. A recorder
 * collects the open calls, so the tests can see whether the download page was requested.
 */
#include <gtest/gtest.h>

#include "online/PluginLatestVersionUserDialog.h"
#include "platform/SafeOpener.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Pictures.h"
#include "tests/unit/online/OnlineTestSupport.h"
#include "ui/look/ColourTable.h"
#include "tests/support/RecordingOpener.h"

using Checker = cmn::PluginLatestVersionChecker;
using Dialog = cmn::PluginLatestVersionUserDialog;

namespace
{
const juce::String notes = "Version 1.1.0\n\n- The fuzz drive gains a fourth stage that stays quiet at low gain.\n"
                           "- Presets load faster.\n- The tone stack's eleven circuits are all available from the pedal.\n"
                           "- Fixed: the meters froze after the audio device changed.\n- Fixed: a rare click on bypass.";

struct Listener : Checker::Listener
{
    bool told = false;
    void versionCheckFinished (Checker&) override { told = true; }
};

class UpdateDialogTest : public ::testing::Test
{
protected:
    kztest::OnlineFixture online;
    kztest::RecordingOpener recorder;
    std::vector<juce::StringArray>& opened = recorder.opened;

    // A checker that found version 1.1.0 at the given download page.
    std::unique_ptr<Checker> checkerWithNewerRelease()
    {
        // The document's notes are just "n", while the tests hand the dialog a longer text, so the
        // editor's content must come from the argument and not from the checker.
        online.server.setResponse ("/doc.json", { 200, R"({"Linux": {"version": "1.1.0", "notes": "n", "size": 1,
                                                        "url": "https://korvane.example/download/zembrik"}})" });
        auto checker = std::make_unique<Checker> (online.server.url ("/doc.json"));
        Listener listener;
        checker->check (&listener);
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return listener.told; }, 20000));
        EXPECT_TRUE (checker->isNewVersionAvailable());
        return checker;
    }

    // Counts only dialog windows among the top-level windows, so another kind of window does not
    // disturb the wait for closing.
    static int numDialogWindows()
    {
        int n = 0;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            n += dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (UpdateDialogTest, LayoutTextsAndPicture)
{
    auto checker = checkerWithNewerRelease();
    // Declared before the dialog so that it is destroyed after it and stays in place for the
    // dialog's whole life.
    kztest::EditorLikeLook editorLook;
    Dialog dialog (*checker, checker->getLatestVersion(), "Korvane-Zembrik", notes);

    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 518, 269));
    // OK ends at x = 410 and Cancel starts at 424, a gap of 14; both start 18 below the notes
    // editor, which ends at y = 214.
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (340, 232, 70, 28));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (424, 232, 70, 28));
    EXPECT_EQ (dialog.getNotesEditor().getBounds(), juce::Rectangle<int> (24, 112, 476, 102));
    EXPECT_EQ (dialog.getContentLabel().getBounds(), juce::Rectangle<int> (88, 40, 397, 51));
    EXPECT_EQ (dialog.getContentLabel().getText(), "A new version of 'Korvane-Zembrik' is available - would you like to download it?");
    EXPECT_EQ (dialog.getOkButton().getButtonText(), "OK");
    EXPECT_EQ (dialog.getCancelButton().getName(), "Cancel Button");

    auto& editor = dialog.getNotesEditor();
    EXPECT_EQ (editor.getText(), notes);
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_FALSE (editor.isCaretVisible());
    EXPECT_FALSE (editor.isPopupMenuEnabled());
    // Typing into the read-only editor must leave the notes unchanged.
    editor.keyPressed (juce::KeyPress ('x', {}, 'x'));
    EXPECT_EQ (editor.getText(), notes);

    EXPECT_TRUE (dialog.hasLogo());
    // Pixels are probed at normal scale, where image and component coordinates agree; the picture
    // written to disk is painted at double scale.
    const auto image = kztest::paintToImage (dialog);
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (dialog, 2.0f), "update-dialog.png"));
    // The point (300, 5) lies above the label, which starts at y = 40, so it shows bare
    // background. The logo is probed at x = 52, left of the label's edge at 88.
    EXPECT_EQ (image.getPixelAt (300, 5), dialog.findColour ((int) ThemeColourId::dialogBackground));
    EXPECT_NE (image.getPixelAt (52, 49), image.getPixelAt (300, 5)); // the logo
}

TEST_F (UpdateDialogTest, OkOpensTheDownloadPageEvenAfterTheCheckerWentCancelAndEscapeDoNot)
{
    struct Case { const char* name; std::function<void (juce::DialogWindow&, Dialog&)> act; bool opens; };
    // triggerClick() only posts the click, so its effect comes once the message loop runs. Escape
    // is sent through the Component base, where keyPressed is public; being virtual, the call
    // still reaches the window's own handling.
    const Case cases[] = {
        { "OK", [] (juce::DialogWindow&, Dialog& d) { d.getOkButton().triggerClick(); }, true },
        { "Cancel", [] (juce::DialogWindow&, Dialog& d) { d.getCancelButton().triggerClick(); }, false },
        { "Escape", [] (juce::DialogWindow& w, Dialog&) { static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The recorder is shared by all cases, so calls from an earlier one must not be counted
        // again.
        opened.clear();
        auto checker = checkerWithNewerRelease();
        auto* window = Dialog::show (*checker, checker->getLatestVersion(), "Korvane-Zembrik", notes);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "A new version of 'Korvane-Zembrik' is available");
        EXPECT_TRUE (window->isCurrentlyModal());
        EXPECT_FALSE (window->isResizable());
        auto* dialog = dynamic_cast<Dialog*> (window->getContentComponent());
        ASSERT_NE (dialog, nullptr);

        checker.reset(); // the dialog does not depend on the checker's lifetime
        c.act (*window, *dialog);
        // Closing destroys the window and its content, so neither pointer may be used after this
        // wait. It also leaves no modal window behind for the next case.
        ASSERT_TRUE (kztest::runMessageLoopUntil ([] { return numDialogWindows() == 0; }));
        if (c.opens)
        {
            ASSERT_EQ (opened.size(), 1u);
            // The address was announced in the checker's document, yet it is still known after the
            // checker was destroyed.
            EXPECT_EQ (opened[0][1], "https://korvane.example/download/zembrik");
        }
        else
        {
            EXPECT_TRUE (opened.empty());
        }
    }
}
