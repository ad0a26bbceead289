/*
 * Replaces the desktop's opener with a recording one set to fail, then opens links and a folder
 * from the About page, the preset bar and the update dialog and checks what the user sees. The
 * message checks go through expectCopyableMessage, which reads the message over a component,
 * presses its copy button and leaves it closed, so the next link can be tried on the same parent.
 * The opener's list of calls tells an attempt that failed from a target refused before any
 * attempt. Messages come up through the message loop, so the tests run it before they look.
 */
#include <gtest/gtest.h>

#include "online/AboutPanel.h"
#include "online/PluginLatestVersionChecker.h"
#include "online/PluginLatestVersionUserDialog.h"
#include "tests/support/Pictures.h"
#include "tests/support/RecordingOpener.h"
#include "tests/unit/editor/EditorTestSupport.h"
#include "tests/unit/online/OnlineTestSupport.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/presets/PresetsComp.h"

// A desktop without a working xdg-open: every link and folder the user opens ends in a message
// that shows the address or path and copies it on request; with one, no message appears.
namespace
{
using kztest::visibleDialogs;
using kztest::topMessage;
using kztest::buttonNamed;

using kztest::findDialogWindow;

// Members are destroyed in reverse order: the recording opener first, the local server and its
// endpoints last, and after them the editor fixture in the base class.
struct LinksWithoutOpener : kztest::EditorFixture
{
    kztest::OnlineFixture online;
    kztest::ScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    kztest::RecordingOpener opener;

    LinksWithoutOpener() { opener.succeeds = false; }

    // Checks the message over the parent: it shows the text, "Copy ..." puts it on the clipboard.
    void expectCopyableMessage (juce::Component& parent, const juce::String& shown, const juce::String& copyButton)
    {
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return topMessage (parent) != nullptr; }));
        auto* box = topMessage (parent);
        // The text after the first blank line is the target. Wrapping may put line breaks inside
        // it, so they are removed before the comparison with the unbroken address or path.
        EXPECT_TRUE (box->getText().startsWith ("No program could be started")) << box->getText();
        // The whole text is shown: the address or path in lines that fit the box.
        EXPECT_EQ (box->getText().fromFirstOccurrenceOf ("\n\n", false, false).removeCharacters ("\n"), shown);
        // An address or path without blanks offers no natural place to wrap, so each laid-out line
        // is measured against the text area.
        for (auto& line : box->getTextLayout())
            EXPECT_LE (line.getLineBoundsX().getLength(), box->getTextArea().getWidth()) << box->getText();
        ASSERT_EQ (box->getButtons().size(), 2u);
        auto* copy = buttonNamed (*box, copyButton);
        ASSERT_NE (copy, nullptr);
        ASSERT_NE (buttonNamed (*box, "Okay"), nullptr);

        // Other text goes on the clipboard first, so a target left there by an earlier check
        // cannot make the comparison below pass.
        juce::SystemClipboard::copyTextToClipboard ("something else");
        // Counted relative to the state before the click, because the parent may carry other
        // dialogs: over the About page the count goes from 2 to 1, not to 0.
        const auto before = visibleDialogs (parent).size();
        copy->triggerClick();
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return visibleDialogs (parent).size() == before - 1; }));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), shown);
    }
};
} // namespace

TEST_F (LinksWithoutOpener, AboutPageLinksShowTheirAddress)
{
    auto& sizedEditor = openSizedEditor ({ 869, 478 });
    sizedEditor.selectedRowsChanged (1); // "About..."
    // A message counts as a visible dialog too, so the wait also demands that there is none; the
    // front dialog is then the page.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return topMessage (sizedEditor) == nullptr && ! visibleDialogs (sizedEditor).empty(); }));
    auto* page = dynamic_cast<cmn::AboutPanel*> (visibleDialogs (sizedEditor).front()->getContent());
    ASSERT_NE (page, nullptr);

    page->getWebsiteButton().triggerClick();
    // The helper below closes the message, so the picture has to be taken before it, which needs a
    // wait of its own here.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return topMessage (sizedEditor) != nullptr; }));
    ASSERT_EQ (opener.opened.size(), 1u);
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (sizedEditor), "link-without-opener.png"));
    expectCopyableMessage (sizedEditor, "https://korvane.example/", "Copy Address");

    page->getCommunityButton().triggerClick();
    // This link is built from the web root that the online fixture points at the local server,
    // whereas the website link keeps its fixed address.
    expectCopyableMessage (sizedEditor, online.server.url ("/forums/"), "Copy Address");

    // With a working opener the page opens and nothing is said.
    opener.succeeds = true;
    page->getContactButton().triggerClick();
    // The recorder counts failed attempts as well: website, community and now contact make 3.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return opener.opened.size() == 3u; }));
    // Empties the message queue, so that a message wrongly posted after the successful open would
    // be on screen when the dialogs are counted.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
    EXPECT_EQ (visibleDialogs (sizedEditor).size(), 1u); // the About page alone
}

TEST_F (LinksWithoutOpener, OpenPresetFolderShowsThePath)
{
    auto& sizedEditor = openSizedEditor ({ 869, 478 });
    auto* bar = dynamic_cast<zbd::PresetsComp*> (sizedEditor.getToolbar()->getPresetBar());
    ASSERT_NE (bar, nullptr);
    // A long path without a blank, as a user's documents folder may give.
    const auto folder = processor->getPresetManager()->getPresetsFolder();
    ASSERT_TRUE (folder.createDirectory());
    // Guards the premise of the test: a short path would fit on one line and prove nothing about
    // wrapping.
    ASSERT_GT (folder.getFullPathName().length(), 40);

    const kztest::Awaited told ([&] { return topMessage (sizedEditor) != nullptr; });
    bar->openPresetFolder();
    ASSERT_EQ (opener.opened.size(), 1u);
    EXPECT_EQ (juce::File (opener.opened[0][1]), folder);
    ASSERT_TRUE (told.runMessageLoopUntilTrue());
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (sizedEditor), "folder-without-opener.png"));
    expectCopyableMessage (sizedEditor, folder.getFullPathName(), "Copy Path");
    // A bare path gives no openable URL, so a folder cannot take the route that web addresses
    // take.
    EXPECT_TRUE (kvb::SafeOpener::makeOpenableUrl (folder.getFullPathName()).isEmpty());
}

TEST_F (LinksWithoutOpener, UpdateDialogStaysAndShowsTheDownloadAddress)
{
    online.server.setResponse ("/doc.json", { 200, R"({"Linux": {"version": "1.1.0", "url": "https://korvane.example/get?v=1.1.0"}})" });
    cmn::PluginLatestVersionChecker checker (online.server.url ("/doc.json"));
    // Without a listener nobody is told when the check ends, so the test polls isBusy instead.
    checker.check (nullptr);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ! checker.isBusy(); }, 20000));
    ASSERT_TRUE (checker.isNewVersionAvailable());

    auto* window = cmn::PluginLatestVersionUserDialog::show (checker, checker.getLatestVersion(), "Korvane-Zembrik", "n");
    auto* dialog = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    {
        const kztest::Awaited told ([&] { return topMessage (*dialog) != nullptr; });
        dialog->getOkButton().triggerClick();
        ASSERT_TRUE (told.runMessageLoopUntilTrue());
    }
    EXPECT_EQ (opener.opened.size(), 1u);
    EXPECT_EQ (findDialogWindow(), window);
    // False asks whether the window is anywhere among the modal components; the message above it
    // may be the foremost one.
    EXPECT_TRUE (window->isCurrentlyModal (false));
    expectCopyableMessage (*dialog, "https://korvane.example/get?v=1.1.0", "Copy Address");

    dialog->getCancelButton().triggerClick();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([] { return findDialogWindow() == nullptr; }));

    // Closed by its title bar while the message is open, the window takes the message's modal
    // state with it: nothing is left blocking the rest of the program.
    window = cmn::PluginLatestVersionUserDialog::show (checker, checker.getLatestVersion(), "Korvane-Zembrik", "n");
    dialog = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    {
        const kztest::Awaited told ([&] { return topMessage (*dialog) != nullptr; });
        dialog->getOkButton().triggerClick();
        ASSERT_TRUE (told.runMessageLoopUntilTrue());
    }
    // Neither condition touches the window pointer, which must not be used once closing has
    // deleted the window.
    const kztest::Awaited windowGone ([] { return findDialogWindow() == nullptr; });
    const kztest::Awaited nothingModal ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    window->closeButtonPressed();
    ASSERT_TRUE (windowGone.runMessageLoopUntilTrue());
    ASSERT_TRUE (nothingModal.runMessageLoopUntilTrue());
}

TEST (DesktopOpener, RefusedTargetsGetNoMessage)
{
    kztest::RecordingOpener opener;
    // With a failing opener, a target that got as far as an attempt would be recorded and could
    // bring up a message; both stay empty only if the refusal comes first.
    opener.succeeds = false;
    juce::Component parent;
    parent.setSize (400, 400);
    EXPECT_FALSE (cmn::DesktopOpener::openUrl (parent, "file:///etc/passwd"));
    EXPECT_FALSE (cmn::DesktopOpener::openFolder (parent, juce::File ("/no/such/folder/anywhere")));
    EXPECT_TRUE (opener.opened.empty());
    EXPECT_TRUE (visibleDialogs (parent).empty());
}
