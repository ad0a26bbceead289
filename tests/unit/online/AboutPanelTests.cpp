/*
 * Checks the About page's layout, wording, licence view and links on a page built directly,
 * without an editor around it. The licence text comes from a binary resource, has the product name
 * filled in by loadAgreementText, is joined into paragraphs by reflowParagraphs and ends up in a
 * read-only text view; the tests check these stages separately and together. Wrapper type, look,
 * server and link opener are replaced by scoped objects that are created before the page that
 * depends on them. Button clicks are delivered through the message loop, so the loop has to run
 * before their effect can be checked.
 */
#include <gtest/gtest.h>

#include "core/AppAdapterImpl.h"
#include "online/AboutPanel.h"
#include "online/PluginAboutBox.h"
#include "platform/SafeOpener.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Pictures.h"
#include "tests/unit/online/OnlineTestSupport.h"
#include "support/ScopedWrapperType.h"
#include "ui/look/BinResManager.h"
#include "ui/look/ColourTable.h"
#include "tests/support/RecordingOpener.h"

using About = cmn::AboutPanel;

namespace
{
using kztest::ScopedWrapperType;

// Stops at the first pixel that differs. The right and bottom edges are exclusive, and an empty
// area gives false. A pixel outside the image reads as transparent black, so the area has to lie
// inside the image for the result to mean that something was painted there.
bool regionHasColourOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
                return true;
    return false;
}
} // namespace

TEST (AboutPanel, GeometryAt360By420)
{
    About page;
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 360, 420));
    // The three link rows are 38 high but start 36 apart, so neighbours overlap by 2 pixels: the
    // first ends at 257 and the second starts at 255.
    EXPECT_EQ (page.getWebsiteButton().getBounds(), juce::Rectangle<int> (20, 219, 320, 38));
    EXPECT_EQ (page.getCommunityButton().getBounds(), juce::Rectangle<int> (20, 255, 320, 38));
    EXPECT_EQ (page.getContactButton().getBounds(), juce::Rectangle<int> (20, 291, 320, 38));
    EXPECT_EQ (page.getLicenseButton().getBounds(), juce::Rectangle<int> (20, 340, 320, 36));
    EXPECT_EQ (page.getLicensePanel().getBounds(), juce::Rectangle<int> (0, 0, 360, 420));
    // The text view keeps 16 pixels free at either side, 40 above and 8 below: 360 - 32 = 328 and
    // 420 - 48 = 372.
    EXPECT_EQ (page.getLicensePanel().getEditor().getBounds(), juce::Rectangle<int> (16, 40, 328, 372));
    EXPECT_EQ (page.getBackButton().getBounds(), juce::Rectangle<int> (2, 0, 40, 40)); // placed before any paint
    // The badge is centred: (360 - 64) / 2 = 148.
    EXPECT_EQ (About::getVersionBadgeArea (360, 420), juce::Rectangle<int> (148, 166, 64, 24));

    EXPECT_EQ (page.getWebsiteButton().getButtonText(), "Website");
    EXPECT_TRUE (page.getWebsiteButton().isConnectedOnBottom());
    EXPECT_FALSE (page.getWebsiteButton().isConnectedOnTop());
    EXPECT_TRUE (page.getCommunityButton().isConnectedOnTop() && page.getCommunityButton().isConnectedOnBottom());
    EXPECT_TRUE (page.getContactButton().isConnectedOnTop());
    EXPECT_EQ (page.getContactButton().getButtonText(), "Contact Us");

    // A shorter page shrinks the rows from the bottom and never gives negative sizes.
    page.setSize (200, 300);
    EXPECT_EQ (page.getWebsiteButton().getBounds(), juce::Rectangle<int> (20, 219, 160, 38));
    // At a height of 300 the third row keeps 2 of its 38 pixels and the licence button below it
    // gets none.
    EXPECT_EQ (page.getContactButton().getBounds(), juce::Rectangle<int> (20, 289, 160, 2));
    EXPECT_EQ (page.getLicenseButton().getHeight(), 0);
    page.setSize (30, 30);
    // The margins alone exceed this page: 30 - 32 = -2 across and 30 - 48 = -18 down, and both
    // have to be cut off at 0.
    EXPECT_EQ (page.getLicensePanel().getEditor().getBounds(), juce::Rectangle<int> (16, 40, 0, 0));
}

TEST (AboutPanel, TechnologyLinePerWrapperType)
{
    struct Case { juce::AudioProcessor::WrapperType type; const char* line; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST, "VST Plugin Technology by Steinberg" },
        { juce::AudioProcessor::wrapperType_VST3, "VST3 Plugin Technology by Steinberg" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AU Plugin Technology by Apple" },
        { juce::AudioProcessor::wrapperType_Standalone, "" },
        { juce::AudioProcessor::wrapperType_Undefined, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (About::getTechnologyLine (c.type), c.line);
        // The wrapper type is set before the page exists and outlives it, so the page sees it
        // whether it reads the type when built or when asked.
        ScopedWrapperType wrapper (c.type);
        About page;
        EXPECT_EQ (page.getTechnologyText(), c.line);
    }

    // The plug-in format is added in brackets straight after the version, while the standalone
    // build shows the bare number.
    EXPECT_EQ (cmn::PluginAboutBox::getVersionText (juce::AudioProcessor::wrapperType_VST3), "ver. 1.0.0(VST3)");
    EXPECT_EQ (cmn::PluginAboutBox::getVersionText (juce::AudioProcessor::wrapperType_Standalone), "ver. 1.0.0");
}

TEST (AboutPanel, LicenceTextNamesTheProductEverywhereAndCannotBeEdited)
{
    juce::MemoryBlock raw;
    ASSERT_TRUE (cmn::BinResManager::getData (8, raw));
    const auto original = raw.toString();
    // Without a placeholder in the resource, the replacement checks below would pass while proving
    // nothing.
    ASSERT_GE (original.indexOf ("%(PRODUCT)%"), 0);

    const auto text = About::LicensePanel::loadAgreementText();
    EXPECT_FALSE (text.contains ("%(PRODUCT)%"));
    // Removing every occurrence and dividing the lost length by the length of one counts them. The
    // placeholder has 11 characters; the product name has 15, or 17 with its quotes.
    const auto placeholders = (original.length() - original.replace ("%(PRODUCT)%", "").length()) / 11;
    const auto quotedNames = (text.length() - text.replace ("'Korvane-Zembrik'", "").length()) / 17;
    // At least, not exactly: the licence may also contain the quoted name in its own wording,
    // which would add to the count.
    EXPECT_GE (quotedNames, placeholders);
    EXPECT_EQ (text, original.replace ("%(PRODUCT)%", "'Korvane-Zembrik'"));

    About page;
    auto& editor = page.getLicensePanel().getEditor();
    EXPECT_EQ (editor.getText(), About::LicensePanel::reflowParagraphs (text));
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_FLOAT_EQ (editor.getLineSpacing(), 1.1f);
    // The key press goes straight to the text view, so no keyboard focus or window is needed to
    // show that typing has no effect.
    editor.keyPressed (juce::KeyPress ('x', {}, 'x'));
    EXPECT_EQ (editor.getText(), About::LicensePanel::reflowParagraphs (text));
}

// A licence's hard line breaks go; its paragraphs, headings and list items stay apart.
TEST (AboutPanel, LicenceParagraphsAreReflowed)
{
    struct Case
    {
        const char* text;
        const char* reflowed;
    };
    // The inputs use both \n and \r\n, while the results have \n alone. A single break inside a
    // paragraph turns into one space, and a run of blank lines shrinks to one: four breaks between
    // "First." and "Second." become two. Indentation before a continued list line goes as well, so
    // "- two" followed by "  more" gives "- two more". Breaks at the end of the text are dropped.
    const Case cases[] = {
        { "Modified Version refers to any derivative made by adding to,\ndeleting, or substituting in part\n",
          "Modified Version refers to any derivative made by adding to, deleting, or substituting in part" },
        { "One\r\ntwo.\r\n\r\nThree\nfour.", "One two.\n\nThree four." },
        { "First.\n\n\n\nSecond.\n", "First.\n\nSecond." },
        // A heading keeps its own line, even over a paragraph in capitals.
        { "PREAMBLE\nThe goals of the Open Font License (OFL) are to stimulate worldwide\ndevelopment",
          "PREAMBLE\nThe goals of the Open Font License (OFL) are to stimulate worldwide development" },
        { "DISCLAIMER\nTHE FONT SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND,\nEXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF\nMERCHANTABILITY",
          "DISCLAIMER\nTHE FONT SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF MERCHANTABILITY" },
        // List items start their own lines; their indented continuations join them.
        { "conditions:\n1) Neither the Font Software nor any of its individual components,\n   in Original or Modified Versions.\n2) Original\n   Versions.",
          "conditions:\n1) Neither the Font Software nor any of its individual components, in Original or Modified Versions.\n2) Original Versions." },
        { "Items:\n- one\n- two\n  more\n* three\n3. four", "Items:\n- one\n- two more\n* three\n3. four" },
        // A line that only starts with a number is no list item.
        { "Copyright 2016-2022 The\n2016 Authors", "Copyright 2016-2022 The 2016 Authors" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (About::LicensePanel::reflowParagraphs (c.text), c.reflowed) << c.text;

    // The product's own text: no line of a paragraph is cut where the file had its break, and
    // it takes fewer lines in the view.
    const auto raw = About::LicensePanel::loadAgreementText();
    const auto reflowed = About::LicensePanel::reflowParagraphs (raw);
    EXPECT_TRUE (reflowed.contains ("Modified Version refers to any derivative made by adding to, deleting, or substituting in part or in "
                                    "whole any of the components of the Original Version, by changing formats or by porting the Font "
                                    "Software to a new environment."));
    // The text is split at its line breaks and searched for this exact line; -1 means that it no
    // longer stands alone but has been joined to its neighbours.
    EXPECT_EQ (juce::StringArray::fromTokens (reflowed, "\n", {}).indexOf ("components as distributed by the Copyright Holder(s)."), -1);
    // With blanks and breaks taken out, both texts must match, so reflowing may change white space
    // but no word. Carriage returns are stripped from the raw side alone, so one left behind in
    // the reflowed text would fail here.
    EXPECT_EQ (reflowed.removeCharacters (" \n"), raw.removeCharacters (" \r\n"));

    About page;
    auto& view = page.getLicensePanel().getEditor();
    // The height has to be read before the raw text replaces the reflowed one in the same view,
    // which keeps width and font equal for the comparison.
    const auto reflowedHeight = view.getTextHeight();
    view.setText (raw, false);
    EXPECT_LT (reflowedHeight, view.getTextHeight());
}

TEST (AboutPanel, ButtonsOpenTheMakersPagesAndSwapTheLicenceView)
{
    // The fixture comes before the page because the community link is expected to lead to its
    // local server; the other two links are expected at the maker's domain.
    kztest::OnlineFixture online;
    kztest::RecordingOpener recorder;
    auto& opened = recorder.opened;
    About page;
    // Both flags start as the opposite of what is expected, so a call that left them untouched
    // would fail.
    bool pageTakesClicks = true, childrenTakeClicks = false;
    page.getInterceptsMouseClicks (pageTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (pageTakesClicks);
    EXPECT_TRUE (childrenTakeClicks);

    // triggerClick posts the click instead of running it at once, hence the message loop before
    // the links are counted.
    page.getWebsiteButton().triggerClick();
    page.getCommunityButton().triggerClick();
    page.getContactButton().triggerClick();
    kztest::runMessageLoopFor (50);
    // This has to stop the test on failure, since the next lines index into the list.
    ASSERT_EQ (opened.size(), 3u);
    EXPECT_EQ (opened[0][1], "https://korvane.example/");
    EXPECT_EQ (opened[1][1], online.server.url ("/forums/"));
    EXPECT_EQ (opened[2][1], "https://korvane.example/contact");

    EXPECT_FALSE (page.getLicensePanel().isVisible());
    EXPECT_FALSE (page.getBackButton().isVisible());
    page.getLicenseButton().triggerClick();
    kztest::runMessageLoopFor (50);
    EXPECT_TRUE (page.getLicensePanel().isVisible());
    EXPECT_TRUE (page.getBackButton().isVisible());
    EXPECT_TRUE (page.getBackButton().isAlwaysOnTop());
    // Children with a higher index are drawn later and get the mouse first. The licence view
    // covers the whole page, so a lower back button could not be clicked.
    EXPECT_GT (page.getIndexOfChildComponent (&page.getBackButton()), page.getIndexOfChildComponent (&page.getLicensePanel()));
    // getComponentAt finds nothing in an invisible component, and a new component starts out
    // invisible.
    page.setVisible (true);
    EXPECT_EQ (page.getComponentAt (20, 20), &page.getBackButton());

    page.getBackButton().triggerClick();
    kztest::runMessageLoopFor (50);
    EXPECT_FALSE (page.getLicensePanel().isVisible());
    EXPECT_FALSE (page.getBackButton().isVisible());
}

TEST (AboutPanel, PaintsBadgeLogoAndWritesPictures)
{
    kztest::EditorLikeLook editorLook;
    // A VST3 wrapper gives the page a technology line to paint; standalone or undefined would
    // leave that strip blank and fail the check on it.
    ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_VST3);
    About page;

    const auto image = kztest::paintToImage (page);
    const auto background = page.findColour ((int) ThemeColourId::dialogBackground);
    const auto accent = page.findColour ((int) ThemeColourId::toolbarActiveText);
    // The badge ends at 166 + 24 = 190 and the first button starts at 219, so y = 200 shows bare
    // background.
    EXPECT_EQ (image.getPixelAt (180, 200), background);         // between the badge and the buttons
    // The badge starts at x = 148 and is 24 high, so this point is 2 pixels inside its left edge
    // and halfway down.
    EXPECT_EQ (image.getPixelAt (150, 178), accent);              // the badge's left end
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);            // rounded corner
    // The logo area is 84 wide and centred: 138 + 42 = 180, half of the page's 360.
    EXPECT_TRUE (regionHasColourOtherThan (image, { 138, 18, 84, 84 }, background)); // logo
    EXPECT_TRUE (regionHasColourOtherThan (image, { 10, 404, 340, 12 }, background)); // technology line
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (page, 2.0f), "about-page.png"));

    page.getLicenseButton().triggerClick();
    kztest::runMessageLoopFor (50);
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (page, 2.0f), "about-page-license.png"));

    // The older About box.
    cmn::PluginAboutBox box (cmn::BinResManager::loadImage (12));
    // The button is checked relative to the box's own size, so the box may change size as long as
    // the margins stay: 20 at the sides and 60 from the button's top to the bottom edge.
    EXPECT_EQ (box.getButton().getBounds(), juce::Rectangle<int> (20, box.getHeight() - 60, box.getWidth() - 40, 30));
    const auto boxImage = kztest::paintToImage (box);
    EXPECT_TRUE (regionHasColourOtherThan (boxImage, { (box.getWidth() - 120) / 2, 20, 120, 120 },
                                           box.findColour ((int) ThemeColourId::dialogBackground)));
}

// The vendor website the plug-in reports to hosts (VST3 factory information) is the one the
// "Website" button opens, under the maker's placeholder domain like every other address.
TEST (AboutPanel, OneVendorWebsiteForHostsAndUsers)
{
    const juce::String reported (JucePlugin_ManufacturerWebsite);
    // getDomain leaves out scheme and path, so these two lines compare the host name; the last
    // check of the test compares the full address.
    EXPECT_EQ (juce::URL (reported).getDomain(), cmn::OnlineEndpoints::getBuiltIn().webDomain);
    EXPECT_EQ (juce::URL (reported).getDomain(), "korvane.example");

    kztest::RecordingOpener recorder;
    About page;
    page.getWebsiteButton().triggerClick();
    // The list must have an entry before it is indexed, so the test stops here if the click opened
    // nothing.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ! recorder.opened.empty(); }));
    EXPECT_EQ (recorder.opened[0][1], reported);
}
