#include <gtest/gtest.h>

#include "support/PeerInput.h"
#include "support/Pictures.h"
#include "unit/editor/EditorTestSupport.h"
#include "unit/online/AboutPageThroughMenu.h"

using kztest::EditorFixture;

// The licence as a user reads it: About in the main menu, then "License", clicked in the editor
// on the screen. Its paragraphs fill the lines of the view instead of keeping the file's breaks.
TEST_F (EditorFixture, AboutPageShowsTheLicenceReflowed)
{
    auto& e = openEditor();
    kztest::showOnDesktop (e);
    auto* page = kztest::openAboutPageThroughMenu (e);
    ASSERT_NE (page, nullptr);

    auto& licence = page->getLicensePanel();
    const kztest::Awaited licenceShown ([&] { return licence.isShowing(); });
    ASSERT_TRUE (kztest::clickThroughPeer (page->getLicenseButton()));
    ASSERT_TRUE (licenceShown.runMessageLoopUntilTrue (10000));

    auto& view = licence.getEditor();
    const auto text = view.getText();
    EXPECT_EQ (text, cmn::AboutPanel::LicensePanel::reflowParagraphs (cmn::AboutPanel::LicensePanel::loadAgreementText()));
    EXPECT_TRUE (text.contains ("made by adding to, deleting, or substituting in part or in whole any of the components of the Original Version"));
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (e), "about-licence-in-editor.png"));

    // Scrolled to the font licence's definitions for a second picture.
    view.setCaretPosition (text.indexOf ("DEFINITIONS"));
    juce::Viewport* scroller = nullptr;
    for (auto* child : view.getChildren())
        if (auto* v = dynamic_cast<juce::Viewport*> (child))
            scroller = v;
    ASSERT_NE (scroller, nullptr);
    scroller->setViewPosition (0, scroller->getViewPositionY() + view.getCaretRectangle().getY() - 8);
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (e), "about-licence-definitions.png"));
}
