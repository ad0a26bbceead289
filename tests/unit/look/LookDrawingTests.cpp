/*
 * Checks how the application's look draws and measures its parts, by calling single methods of
 * cmn::KvLook, painting the result into an off-screen image and comparing pixels, runs of pixels
 * or bounding boxes with worked-out positions. Apart from the character code test, each test
 * builds its own look through makeDistinctLook, whose theme gives the parts different colours, so
 * a wrong colour id shows up as a wrong pixel. Other tests check plain results: tooltip text and
 * bounds, popup item sizes, fonts and button positions. Some state lies outside the look, namely
 * the static theme name, the live font set and the settings, so helpers restore it or tests keep
 * its owner alive.
 */
#include <gtest/gtest.h>

#include "tests/support/MessagePump.h"
#include "tests/unit/look/LookTestSupport.h"
#include "tests/unit/settings/SettingsTestSupport.h"

#include "app/settings/SettingsFile.h"
#include "effects/JuceProcWrapper.h"
#include "ui/look/AppDocumentWindowButton.h"
#include "ui/look/TooltipText.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using K = ThemeColourId;
using kztest::pixelIs;

// All of these are fully opaque. An alpha below 255 in a painted image therefore comes from the
// drawing code, through a dimmed colour, a shadow or a partly covered edge pixel, and not from the
// theme.
const juce::Colour toolbarBackground { 0xff303030 }, hover { 0xff805020 }, popupBackground { 0xff2040c0 },
    popupActive { 0xff40a0a0 }, popupText { 0xff20c040 }, outline { 0xffe0a020 }, scrollThumb { 0xff808080 },
    caret { 0xffff00ff }, panelText { 0xffd0d0f0 }, track { 0xffff4000 }, canvas { 0xff102010 };

/** A look whose colours tell the drawn parts apart. */
std::unique_ptr<cmn::KvLook> makeDistinctLook (bool shadowMargins = true)
{
    // A ValueTree is a handle to shared data, so the changes below go into a deep copy. Ids that
    // are not listed below keep their values from the first default theme.
    auto theme = cmn::LookWithCurrentTheme::createDefaultThemes().getChild (0).createCopy();
    theme.setProperty ("theme_name", "Distinct", nullptr);
    const std::pair<const char*, juce::Colour> colours[] = {
        { "cr01", toolbarBackground }, { "cr04", hover }, { "cr08", popupBackground }, { "cr09", popupActive },
        { "cr10", popupText }, { "cr11", outline }, { "cr14", scrollThumb }, { "cr13", caret },
        { "cr17", panelText }, { "cr22", track }, { "cr24", canvas } };
    for (auto& [id, colour] : colours)
        theme.setProperty (id, colour.toString(), nullptr);

    auto look = std::make_unique<cmn::KvLook>();
    // The theme name is static, so it is shared by all looks in the process. It is read before
    // applyTheme and written back afterwards, so whatever that call does to it does not reach
    // later tests.
    const auto previousName = cmn::LookWithCurrentTheme::currentThemeName;
    cmn::LookWithCurrentTheme::applyTheme (*look, theme);
    cmn::LookWithCurrentTheme::currentThemeName = previousName;
    // With true the look may draw translucent shadow margins around popups and tooltips; with
    // false it has to fill them edge to edge.
    look->setTransparentWindows (shadowMargins);
    return look;
}

/** Paints one popup item row of the given size. */
juce::Image paintItem (cmn::KvLook& look, int width, int height, bool ticked, bool subMenu, bool highlighted,
                       const juce::String& text, const juce::String& shortcut, bool separator = false)
{
    // Mind the order of the flags: this helper takes ticked, subMenu, highlighted, while
    // drawPopupMenuItem takes highlighted, ticked, subMenu. The item is always painted as active
    // and without an icon or a text colour of its own, so tests that need an inactive row or an
    // icon call the look directly.
    return kztest::paintImage (width, height, [&] (juce::Graphics& g)
    {
        look.drawPopupMenuItem (g, { 0, 0, width, height }, separator, true, highlighted, ticked, subMenu, text, shortcut,
                                nullptr, nullptr);
    });
}

// Gives the combo box test an ancestor that really is an AudioProcessorEditor. It needs no size or
// content, because only its place in the parent chain matters there.
struct TestEditor : juce::AudioProcessorEditor
{
    explicit TestEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
};
} // namespace

//==============================================================================
TEST (LookPopupMenu, BodyAndOutlineComeFromTheThemeWithAShadowMargin)
{
    auto look = makeDistinctLook (true);
    const auto image = kztest::paintImage (200, 100, [&] (juce::Graphics& g)
                                           { look->drawPopupMenuBackgroundWithOptions (g, 200, 100, {}); });

    EXPECT_TRUE (pixelIs (image, 100, 50, popupBackground));
    // The edge pixels are expected to be an even mix, as a line that covers half of the pixel
    // gives. With a body of 20 40 c0 and an outline of e0 a0 20 this is about 80 70 70, and the
    // tolerance of 10 takes up differences in edge smoothing.
    EXPECT_TRUE (pixelIs (image, 5, 50, popupBackground.interpolatedWith (outline, 0.5f), 10)) << "left outline";
    EXPECT_TRUE (pixelIs (image, 100, 6, popupBackground.interpolatedWith (outline, 0.5f), 10)) << "top outline";
    EXPECT_TRUE (pixelIs (image, 194, 50, popupBackground.interpolatedWith (outline, 0.5f), 10)) << "right outline";

    // The margin holds only the shadow: black, translucent.
    const auto margin = image.getPixelAt (2, 50);
    // The shadow has to be visible but stay below 60 percent (0x99 of 0xff). The corner must be
    // fainter still, as it is away from the body in both directions.
    EXPECT_GT (margin.getAlpha(), 0);
    EXPECT_LT (margin.getAlpha(), 0x99);
    EXPECT_EQ (margin.getRed(), 0);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x40);
    EXPECT_EQ (look->getPopupMenuBorderSize(), 12);
    // The comparison is exact, so adding a flag such as windowHasDropShadow fails here. The look
    // paints its own shadow, and one from the system would come on top of it.
    EXPECT_EQ (look->getMenuWindowFlags(), juce::ComponentPeer::windowIsTemporary);
}

TEST (LookPopupMenu, WindowThatCannotBeTransparentGetsNoShadowMargin)
{
    // Same size and same call as in the test above, so the two differ only in the
    // setTransparentWindows flag.
    auto look = makeDistinctLook (false);
    const auto image = kztest::paintImage (200, 100, [&] (juce::Graphics& g)
                                           { look->drawPopupMenuBackgroundWithOptions (g, 200, 100, {}); });

    // Edge to edge: no black or stale pixels around the body.
    for (auto [x, y] : { std::pair { 0, 0 }, { 199, 99 }, { 0, 50 }, { 100, 0 } })
        EXPECT_TRUE (pixelIs (image, x, y, outline, 0)) << x << "," << y;
    // Together with the points above, (1, 1) and (198, 98) pin the outline to exactly one pixel
    // with square corners: (0, 0) is already outline and the next pixel on the diagonal is already
    // body. A tolerance of 0 rules out any edge smoothing.
    for (auto [x, y] : { std::pair { 1, 1 }, { 2, 50 }, { 100, 50 }, { 198, 98 } })
        EXPECT_TRUE (pixelIs (image, x, y, popupBackground, 0)) << x << "," << y;
    EXPECT_EQ (look->getPopupMenuBorderSize(), 12) << "the rows keep their place";
}

TEST (LookPopupMenu, SeparatorIsAOnePixelLine30PixelsShorterThanTheMenu)
{
    auto look = makeDistinctLook();
    const auto image = paintItem (*look, 200, 9, false, false, false, {}, {}, true);
    const auto colour = toolbarBackground.contrasting (0.1f);

    // Row 4 is the middle of the 9 rows. Ranges are half open, so 15 to 185 is 170 pixels, which
    // is the width of 200 less 15 on each side. The empty rows 3 and 5 checked below prove that
    // the line is one pixel high and not smeared over two.
    const auto runs = kztest::runsInRow (image, 4, 0, 200, [] (juce::Colour c) { return c.getAlpha() > 0; });
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0], juce::Range<int> (15, 185));
    EXPECT_TRUE (pixelIs (image, 100, 4, colour, 0));
    EXPECT_EQ (image.getPixelAt (100, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 5).getAlpha(), 0);
}

TEST (LookPopupMenu, ShortcutKeyCapsSitAtTheRightInTheirOrder)
{
    auto look = makeDistinctLook();
    const auto image = paintItem (*look, 300, 22, false, false, false, "Undo", "Ctrl + Z");

    // Caps: popup text colour at 0.9 (the key drawn on them in the popup background colour).
    const auto runs = kztest::runsInRow (image, 11, 150, 300, [] (juce::Colour c) { return c.getAlpha() > 200; });
    // The scan starts at x = 150 to leave out the item text on the left. A cap at 0.9 has an alpha
    // of about 230 and passes the limit of 200, while its faint edge pixels do not. The letter is
    // drawn over the cap and does not lower the alpha, so it cannot split a run in two.
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_GT (runs[0].getLength(), runs[1].getLength()) << "\"Ctrl\" first, then \"Z\"";
    // Text area ends at 285 (7 + 5 margin + 8 indent + 265); the last cap ends 5 px before it.
    EXPECT_EQ (runs[1].getEnd(), 280);
    // A run counts only the strongly covered pixels, so the 15 px cap is measured as 13, from x =
    // 267 to 280.
    EXPECT_EQ (runs[1].getLength(), 13) << "narrow keys get the 15 px minimum";
    EXPECT_EQ (runs[1].getStart() - runs[0].getEnd(), 2);
    EXPECT_TRUE (pixelIs (image, runs[1].getStart() + 1, 7, popupText.withAlpha (0.9f), 4));

    // An inactive item dims its caps.
    const auto inactive = kztest::paintImage (300, 22, [&] (juce::Graphics& g)
        { look->drawPopupMenuItem (g, { 0, 0, 300, 22 }, false, false, false, false, false, "Undo", "Z", nullptr, nullptr); });
    // The keys are laid out from the right, so a lone "Z" sits where the last cap sat above. There
    // the sample point was runs[1].getStart() + 1 = 268, and the same pixel now has to show an
    // alpha of about 89 (0.35 of 255).
    EXPECT_TRUE (pixelIs (inactive, 268, 7, popupText.withAlpha (0.35f), 4));
}

TEST (LookPopupMenu, TickSubMenuArrowAndHighlight)
{
    auto look = makeDistinctLook();
    const auto plain = paintItem (*look, 300, 22, false, false, false, "Item", {});
    const auto ticked = paintItem (*look, 300, 22, true, false, false, "Item", {});
    const auto withArrow = paintItem (*look, 300, 22, false, true, false, "Item", {});
    const auto highlighted = paintItem (*look, 300, 22, false, false, true, "Item", {});

    // The tick fills the middle three fifths of the 17 px leading column at x = 12; the text moves behind it.
    const auto tickOnly = kztest::paintImage (300, 22, [&] (juce::Graphics& g)
        { look->drawPopupMenuItem (g, { 0, 0, 300, 22 }, false, true, false, true, false, {}, {}, nullptr, nullptr); });
    // Text and shortcut are empty, so the difference from an empty image is the tick alone. The
    // column runs from 12 to 29; a fifth of its 17 px is 3.4, which puts the tick between 15.4 and
    // 25.6. The limits of 15 and 27 leave room for partly covered pixels.
    const auto tickInk = kztest::differenceBounds (tickOnly, kztest::paintImage (300, 22, [] (juce::Graphics&) {}));
    EXPECT_FALSE (tickInk.isEmpty());
    EXPECT_GE (tickInk.getX(), 15);
    EXPECT_LE (tickInk.getRight(), 27);
    EXPECT_FALSE (kztest::differenceBounds (plain, ticked).isEmpty());

    // The arrow takes the right end, 3 px in from the text area's end.
    const auto arrow = kztest::differenceBounds (plain, withArrow);
    // The text area of a 300 px row ends at 285, so 3 px in from there is 282; the limit of 283
    // allows one partly covered pixel. The two rows differ only in the subMenu flag, so their
    // difference is the arrow.
    EXPECT_GE (arrow.getX(), 274);
    EXPECT_LE (arrow.getRight(), 283);

    EXPECT_TRUE (pixelIs (highlighted, 200, 11, popupActive, 0));
    EXPECT_EQ (highlighted.getPixelAt (10, 11).getAlpha(), 0) << "the highlight starts at x = 11";
}

// What a menu gets from the ideal size: separators a thin row; items the standard row height, or
// one the font fits in; a width that holds the text without wasting room; and for an item with a
// shortcut (measured as "text   keys", as the framework does) less room than the spaced-out text,
// with the key caps at the row's end.
TEST (LookPopupMenu, IdealItemSize)
{
    auto look = makeDistinctLook();
    // Packs the two output arguments into a point, so that one comparison checks width and height
    // together.
    auto ideal = [&] (const juce::String& text, bool separator, int standardHeight)
    {
        int w = 0, h = 0;
        look->getIdealPopupMenuItemSize (text, separator, standardHeight, w, h);
        return juce::Point<int> (w, h);
    };
    // Hides the file-level paintItem inside this test. It paints at exactly the size it is given,
    // usually one returned by ideal, so a width that is too small shows up as shortened text.
    auto paintItem = [&] (const juce::String& text, const juce::String& keys, juce::Point<int> size)
    {
        return kztest::paintImage (size.x, size.y, [&] (juce::Graphics& g)
        {
            look->drawPopupMenuItem (g, { 0, 0, size.x, size.y }, false, true, false, false, false, text, keys, nullptr, nullptr);
        });
    };
    const auto blank = [&] (juce::Point<int> size) { return paintItem ({}, {}, size); };

    // The height is an integer division, 22 / 10 = 2. A standard height of 0 means that none was
    // given, and the separator then gets a fixed 10 px. The width is 50 in both cases.
    EXPECT_EQ (ideal ({}, true, 22), juce::Point<int> (50, 2)) << "a tenth of the standard row";
    EXPECT_EQ (ideal ({}, true, 0), juce::Point<int> (50, 10));

    EXPECT_EQ (ideal ("Open", false, 22).y, 22);
    EXPECT_EQ (ideal ("Open", false, 40).y, 40);
    const auto fontHeight = look->getPopupMenuFont().getHeight();
    // With no standard height the row has to derive one from the font. The test asks only for a
    // value between one and two font heights, so the exact padding may change without breaking it.
    const auto own = ideal ("Open", false, 0).y;
    EXPECT_GE ((float) own, fontHeight);
    EXPECT_LE ((float) own, 2.0f * fontHeight);

    for (const int standardHeight : { 0, 22, 30 })
    {
        for (const auto* text : { "Open", "Open preset folder" })
        {
            // The whole text, with no more than about a row's height to spare after it.
            const auto size = ideal (text, false, standardHeight);
            const auto ink = kztest::differenceBounds (paintItem (text, {}, size), blank (size));
            ASSERT_FALSE (ink.isEmpty()) << text;
            const auto roomy = kztest::differenceBounds (paintItem (text, {}, size + juce::Point<int> (200, 0)), blank (size + juce::Point<int> (200, 0)));
            // withX (0) moves both boxes to the same left edge, so only width, height and vertical
            // position are compared. A row that is 200 px wider has no reason to shorten the text,
            // so equal boxes mean the ideal width was enough. Subtracting a blank row first
            // removes anything that is not text.
            EXPECT_EQ (ink.withX (0), roomy.withX (0)) << text << " @" << standardHeight << ": the text was not shortened";
            // Guards the other direction, a width that is too generous. For a 22 px row at most 34
            // px may remain to the right of the last text pixel.
            EXPECT_LE (size.x - ink.getRight(), size.y + 12) << text << " @" << standardHeight;
        }

        // With a shortcut: the key caps sit at the row's right end, inside it.
        const auto size = ideal ("Open   Ctrl+O", false, standardHeight);
        // For measuring, text and keys are one string parted by three spaces, but for drawing they
        // are separate arguments. Taking the difference from the same row without keys leaves only
        // the caps, whose right end must then lie 7 to 20 px before the row's end.
        const auto capsInk = kztest::differenceBounds (paintItem ("Open", "Ctrl+O", size), paintItem ("Open", {}, size));
        ASSERT_FALSE (capsInk.isEmpty());
        EXPECT_LE (capsInk.getRight(), size.x - 7) << "@" << standardHeight;
        EXPECT_GE (capsInk.getRight(), size.x - 20) << "@" << standardHeight;
        // The string compared here has a single space and so counts as plain text. Even this
        // shorter spelling has to come out wider than the row with key caps.
        EXPECT_LT (size.x, ideal ("Open Ctrl+O", false, standardHeight).x) << "caps take less room than the spaced-out text";
    }
}

TEST (LookPopupMenu, WidestItemKeepsItsWholeTextWithIconTickOrArrow)
{
    auto look = makeDistinctLook();
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Rectangle<float> (0.0f, 0.0f, 12.0f, 12.0f));
    icon.setFill (juce::Colours::red);

    struct Case { bool icon, ticked, subMenu; };
    // Covers the icon, the tick and the arrow alone, and the arrow together with either leading
    // mark. An icon and a tick on the same row are not tried.
    const Case cases[] = { { true, false, false }, { false, true, false }, { false, false, true },
                           { true, false, true }, { false, true, true } };
    const juce::String text ("Open preset folder");

    for (int standardHeight : { 0, 16, 22, 30 })
        for (auto& c : cases)
        {
            int w = 0, h = 0;
            // The measuring call is told nothing of the icon, tick or arrow, so the width it
            // returns has to leave room for them in advance. That is why a single size is used for
            // all five cases.
            look->getIdealPopupMenuItemSize (text, false, standardHeight, w, h);
            // The row is painted across the whole window, including the border on both sides,
            // which adds 2 * 12 = 24 px to the measured width.
            const auto windowWidth = w + 2 * look->getPopupMenuBorderSize();
            auto paint = [&] (int width)
            {
                return kztest::paintImage (width, h, [&] (juce::Graphics& g)
                {
                    look->drawPopupMenuItem (g, { 0, 0, width, h }, false, true, false, c.ticked, c.subMenu, text, {},
                                             c.icon ? &icon : nullptr, nullptr);
                });
            };

            // Left of where the arrow may start, the row looks as in a menu far wider than
            // needed: the text was not shortened.
            const auto fitted = paint (windowWidth);
            const auto roomy = paint (windowWidth + 200);
            // The arrow moves with the right edge and would differ between the two widths, so only
            // the part left of it is compared. In a 300 px row this cut is at 271, just before
            // 274, the leftmost arrow pixel accepted by the tick and arrow test.
            const auto textEnd = windowWidth - 29;
            EXPECT_TRUE (kztest::differenceBounds (fitted.getClippedImage ({ 0, 0, textEnd, h }),
                                                   roomy.getClippedImage ({ 0, 0, textEnd, h })).isEmpty())
                << "height " << standardHeight << " icon " << c.icon << " tick " << c.ticked << " arrow " << c.subMenu;
        }
}

TEST (LookPopupMenu, ComboBoxPopupHas22PixelRowsAndLivesInsideThePluginEditor)
{
    auto look = makeDistinctLook();
    // The editor keeps a reference to the processor, so the processor is declared first and
    // destroyed last.
    zbd::JuceProcWrapper processor ("test");
    TestEditor editor (processor);
    juce::Component panel;
    juce::ComboBox box;
    juce::Label label;
    // The label is 30 px high while 22 is expected below, which shows that the row height is not
    // taken from the label.
    label.setSize (100, 30);
    editor.addAndMakeVisible (panel);
    panel.addAndMakeVisible (box);

    // The box is a grandchild of the editor, so the look has to search up the whole parent chain
    // and not just ask the direct parent.
    auto options = look->getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getStandardItemHeight(), 22);
    EXPECT_EQ (options.getParentComponent(), &editor);
    EXPECT_EQ (options.getTargetComponent(), &box);

    panel.removeChildComponent (&box);
    options = look->getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getParentComponent(), nullptr) << "outside an editor the menu is a window of its own";
}

//==============================================================================
TEST (LookTooltip, ExpandCharacterCodes)
{
    struct Case { juce::String in, out; };
    // A code is a "#" followed by hex digits up to the next space or the end of the text. "#4G"
    // and "#41#42" break this rule and stay as they are, while "#41BC" is read as one four-digit
    // number. A value above 16 bits keeps its low half, so 0x1F600 becomes 0xF600. Spaces at the
    // end of the text are dropped, those inside it are kept.
    const Case cases[] = {
        { "#41", "A" },
        { "#41BC", juce::String::charToString ((juce::juce_wchar) 0x41bc) }, // not followed by a second "BC"
        { "#0041", "A" },
        { "#4G", "#4G" },
        { "#", "#" },
        { "a #41 b", "a A b" },
        { "#41#42", "#41#42" },
        { "x  #42", "x  B" }, // consecutive spaces survive
        { "trailing #41   ", "trailing A" },
        { "#1F600", juce::String::charToString ((juce::juce_wchar) 0xf600) }, // modulo 65536
        { "#0", "#0" },       // would end the text
        { "#D800", "#D800" }, // half a surrogate pair is no character
        { "(Gain) #2192 louder", juce::String ("(Gain) ") + juce::String::charToString ((juce::juce_wchar) 0x2192) + " louder" },
        { "", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (cmn::expandCharacterCodes (c.in), c.out) << c.in;
}

TEST (LookTooltip, NamedLinesGetABoldNameAndEveryLineKeepsItsBreak)
{
    auto look = makeDistinctLook();
    const auto runs = cmn::createTooltipText ("(Gain) sets the level", popupText);
    // Must be an ASSERT, because the lines below index both attributes. The first range, 0 to 5,
    // covers "Gain" and the colon that replaces the brackets; the second run is the rest of the
    // line.
    ASSERT_EQ (runs.getNumAttributes(), 2);
    EXPECT_EQ (runs.getText(), "Gain: sets the level");
    EXPECT_EQ (runs.getAttribute (0).range, juce::Range<int> (0, 5));
    // Compares typeface pointers, not font names, so the run has to use the very typeface that the
    // look's font set holds in that slot.
    EXPECT_EQ (runs.getAttribute (0).font.getTypefacePtr(), look->getFonts().getTypeface (cmn::Fonts::semiBoldSlot));
    EXPECT_EQ (runs.getAttribute (1).font.getTypefacePtr(), look->getFonts().getTypeface (cmn::Fonts::defaultSlot));
    EXPECT_FLOAT_EQ (runs.getAttribute (1).font.getHeight(), 14.0f);
    EXPECT_EQ (runs.getAttribute (1).colour, popupText);

    struct Case { const char* text; int lines; };
    // "\r\n" counts as one break and a lone "\r" as a break too, so "first\r\nsecond\rthird" has
    // three lines. The last case shows that a named line may stand between plain ones.
    const Case cases[] = { { "one line", 1 }, { "first line\nsecond line", 2 }, { "first\r\nsecond\rthird", 3 },
                           { "(A) one\n(B) two", 2 }, { "plain\n(B) named\nplain again", 3 } };
    for (auto& c : cases)
        EXPECT_EQ (cmn::layoutTooltipText (c.text, popupText).getNumLines(), c.lines) << c.text;
}

TEST (LookTooltip, BoundsOpenAwayFromTheNearestEdgesInEachQuadrant)
{
    auto fontsHolder = makeDistinctLook(); // the runs use the live font set
    const juce::String tip ("(Drive) how hard the fuzz is pushed");
    const auto layout = cmn::layoutTooltipText (tip, popupText);
    // This is the size of the body: the laid-out text plus padding, cut down to whole pixels. The
    // shadow margin of 6 px on each side comes on top, hence the + 12 in the expected bounds
    // below.
    const auto tw = (int) (layout.getWidth() + 17.0f);
    const auto th = (int) (layout.getHeight() + 10.0f);
    // The area does not start at the origin on purpose. Code that took half the size as the centre
    // would get (400, 300), and the second case would then land in the wrong quadrant.
    const juce::Rectangle<int> parent (100, 50, 800, 600); // centre (500, 350)

    struct Case { juce::Point<int> mouse; int x, y; };
    const Case cases[] = {
        { { 200, 100 }, 200 + 18, 100 },                    // top left: right of and below the mouse
        { { 500, 350 }, 500 + 18, 350 },                    // on the centre counts as top left
        { { 800, 100 }, 800 - tw - 18, 100 },               // top right: left of the mouse
        { { 200, 600 }, 218, 600 - th - 12 },               // bottom left: above the mouse
        { { 800, 600 }, 800 - tw - 18, 600 - th - 12 },     // bottom right
    };

    for (bool margins : { true, false })
    {
        auto look = makeDistinctLook (margins);
        // For example, with tw = 200 and the mouse at x = 200, the bounds with a margin start at
        // 218 and are 212 wide, so the body covers 224 to 424. Without a margin they start at 224
        // and are 200 wide, which is the same body.
        const auto m = margins ? 0 : 6; // without the margin the body stays where it was
        for (auto& c : cases)
            EXPECT_EQ (look->getTooltipBounds (tip, c.mouse, parent),
                       juce::Rectangle<int> (c.x + m, c.y + m, tw + 12 - 2 * m, th + 12 - 2 * m))
                << c.mouse.toString() << (margins ? " with margin" : " without");

        // Near an edge the tooltip is moved inside the area.
        const auto clipped = look->getTooltipBounds (tip, { 120, 640 }, { 0, 0, 1000, 660 });
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1000, 660).contains (clipped));
    }
}

TEST (LookTooltip, BodyWithShadowMarginOrEdgeToEdge)
{
    auto withMargin = makeDistinctLook (true);
    const auto image = kztest::paintImage (120, 40, [&] (juce::Graphics& g) { withMargin->drawTooltip (g, "Hi", 120, 40); });
    EXPECT_TRUE (pixelIs (image, 100, 20, popupBackground));
    EXPECT_TRUE (pixelIs (image, 6, 20, outline, 4)) << "outline on the body's edge";
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x70) << "margin holds only the shadow";
    EXPECT_LT (image.getPixelAt (3, 20).getAlpha(), 0x70);

    auto noMargin = makeDistinctLook (false);
    const auto flat = kztest::paintImage (120, 40, [&] (juce::Graphics& g) { noMargin->drawTooltip (g, "Hi", 120, 40); });
    EXPECT_TRUE (pixelIs (flat, 0, 0, outline, 0));
    EXPECT_TRUE (pixelIs (flat, 1, 20, popupBackground, 0));
    EXPECT_TRUE (pixelIs (flat, 100, 20, popupBackground, 0));

    // Text is drawn: some pixels carry the text colour.
    int textPixels = 0;
    // Row 20 is the middle of the tooltip, and the short text lies in its left half. The wide
    // tolerance of 40 lets slightly blended glyph pixels count, as thin strokes may have no pixel
    // in the pure text colour.
    for (int x = 0; x < 60; ++x)
        textPixels += kztest::isNear (flat.getPixelAt (x, 20), popupText, 40) ? 1 : 0;
    EXPECT_GT (textPixels, 0);

    juce::TooltipWindow window (nullptr, 700);
    // An opaque component promises to fill all its pixels, which holds only without the
    // translucent margin. The same window is then prepared by the other look, so the flag has to
    // be cleared again and not merely set.
    noMargin->prepareTooltipWindow (window);
    EXPECT_TRUE (window.isOpaque());
    withMargin->prepareTooltipWindow (window);
    EXPECT_FALSE (window.isOpaque());
}

//==============================================================================
TEST (LookComboBox, EachStyleDrawsItsOwnBackground)
{
    auto look = makeDistinctLook();
    struct Case { const char* style; bool background; bool outlineDrawn; };
    // Three styles have rules of their own. The empty and the unknown style both fall back to the
    // full drawing with background and outline.
    const Case cases[] = { { "Inspector", false, false }, { "InputSelector", false, true },
                           { "PresetSelector", false, true }, { "", true, true }, { "Other", true, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        juce::ComboBox box;
        box.getProperties().set ("Style", c.style);
        box.setLookAndFeel (look.get());
        box.setSize (120, 24);
        // The button area is passed as zeros, so the arrow has to be placed from the box size
        // alone: its centre, x = 105, is 15 px before the right edge of 120.
        const auto image = kztest::paintImage (120, 24, [&] (juce::Graphics& g)
                                               { look->drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });

        if (c.background)
            EXPECT_TRUE (pixelIs (image, 40, 12, toolbarBackground, 0));
        else
            EXPECT_EQ (image.getPixelAt (40, 12).getAlpha(), 0) << "transparent while not hovered";

        if (c.outlineDrawn)
            EXPECT_TRUE (pixelIs (image, 0, 12, outline, 0));
        else
            EXPECT_EQ (image.getPixelAt (0, 12).getAlpha(), 0);

        // The arrow: a chevron from (101, 10) down to (105, 14) and up to (109, 10).
        EXPECT_TRUE (kztest::isNear (image.getPixelAt (105, 13), panelText.withAlpha (0.9f), 40)
                     || kztest::isNear (image.getPixelAt (105, 13), panelText.withAlpha (0.9f).overlaidWith ({}), 40))
            << image.getPixelAt (105, 13).toDisplayString (true);
        EXPECT_GT (image.getPixelAt (105, 13).getAlpha(), 150);

        // The caller owns the label that the look creates, hence the unique_ptr. For the two
        // selector styles the label must let clicks through, for itself and its children, so that
        // they reach the box beneath.
        std::unique_ptr<juce::Label> label (look->createComboBoxTextBox (box));
        bool self = true, children = true;
        label->getInterceptsMouseClicks (self, children);
        const bool selector = juce::String (c.style).endsWith ("Selector");
        EXPECT_EQ (self, ! selector);
        if (selector)
        {
            EXPECT_FALSE (children);
        }
        // setLookAndFeel takes no ownership, so the component lets go of the look while both still
        // exist. Other tests that attach the look to a component do the same.
        box.setLookAndFeel (nullptr);
    }

    juce::ComboBox disabled;
    // "Inspector" draws no background, so the alpha read here is that of the arrow alone, about 51
    // (0.2 of 255). With a filled style the pixel would be opaque whatever the arrow's alpha.
    disabled.getProperties().set ("Style", "Inspector");
    disabled.setLookAndFeel (look.get());
    disabled.setEnabled (false);
    const auto dim = kztest::paintImage (120, 24, [&] (juce::Graphics& g)
                                         { look->drawComboBox (g, 120, 24, false, 0, 0, 0, 0, disabled); });
    EXPECT_LT (dim.getPixelAt (105, 13).getAlpha(), 100) << "arrow at alpha 0.2 when disabled";
    disabled.setLookAndFeel (nullptr);
}

TEST (LookComboBox, FontIsInterRegularWithinItsLimits)
{
    auto look = makeDistinctLook();
    juce::ComboBox box;
    // The font height is 0.85 of the box height, kept between 13.5 and 15. A height of 10 gives
    // 8.5 and is raised, 17 gives 14.45 and is used as it is, and 40 gives 34 and is lowered.
    for (auto [height, expected] : { std::pair { 10, 13.5f }, { 17, 14.45f }, { 40, 15.0f } })
    {
        box.setSize (100, height);
        const auto font = look->getComboBoxFont (box);
        EXPECT_NEAR (font.getHeight(), expected, 1.0e-4f);
        EXPECT_EQ (font.getTypefacePtr(), look->getFonts().getTypeface (cmn::Fonts::regularSlot));
    }
}

//==============================================================================
TEST (LookScrollBar, OnlyARoundedThumbLightenedUnderTheMouse)
{
    auto look = makeDistinctLook();
    juce::ScrollBar vertical (true), horizontal (false);
    vertical.setLookAndFeel (look.get());
    horizontal.setLookAndFeel (look.get());
    auto paint = [&] (bool over)
    {
        // The thumb starts at 20 and is 40 long, so it covers 20 to 60. The samples at 40 lie
        // inside it; those at 10 and 90 lie outside, where a track would show.
        return kztest::paintImage (10, 100, [&] (juce::Graphics& g)
                                   { look->drawScrollbar (g, vertical, 0, 0, 10, 100, true, 20, 40, over, false); });
    };

    const auto image = paint (false);
    EXPECT_TRUE (pixelIs (image, 5, 40, scrollThumb, 0));
    EXPECT_TRUE (pixelIs (image, 1, 40, scrollThumb, 0)) << "8 px wide: x 1 to 8";
    EXPECT_TRUE (pixelIs (image, 8, 40, scrollThumb, 0));
    EXPECT_EQ (image.getPixelAt (0, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (9, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0) << "no track";
    EXPECT_EQ (image.getPixelAt (5, 90).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (1, 21).getAlpha(), 200) << "rounded ends (corner 4)";

    const auto over = paint (true);
    // Moves each channel a fifth of the way to white: for 0x80 this is 255 - 127 * 0.8 = 153.4,
    // cut to 153. The tolerance of 1 in the check allows for different rounding.
    auto lighter = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * 0.8f); };
    EXPECT_TRUE (pixelIs (over, 5, 40, juce::Colour (lighter (0x80), lighter (0x80), lighter (0x80)), 1));

    const auto wide = kztest::paintImage (100, 10, [&] (juce::Graphics& g)
                                          { look->drawScrollbar (g, horizontal, 0, 0, 100, 10, false, 20, 40, false, false); });
    EXPECT_TRUE (pixelIs (wide, 40, 5, scrollThumb, 0));
    EXPECT_EQ (wide.getPixelAt (40, 0).getAlpha(), 0);
    EXPECT_EQ (wide.getPixelAt (10, 5).getAlpha(), 0);
    vertical.setLookAndFeel (nullptr);
    horizontal.setLookAndFeel (nullptr);
}

TEST (LookTick, ShapeFollowsItsHeight)
{
    auto look = makeDistinctLook();
    // As fractions of the height of 30, the three points in the note below are (0.4, 0.6), (0.475,
    // 0.7) and (0.65, 0.475). A change to the shape's proportions has to be carried over to the
    // four limits.
    const auto bounds = look->getTickShape (30.0f).getBounds();
    // The line runs from (12, 18) via (14.25, 21) to (19.5, 14.25); the stroke adds 1 px each side.
    EXPECT_NEAR (bounds.getX(), 11.0f, 0.3f);
    EXPECT_NEAR (bounds.getRight(), 20.5f, 0.3f);
    EXPECT_NEAR (bounds.getY(), 13.25f, 0.3f);
    EXPECT_NEAR (bounds.getBottom(), 22.0f, 0.3f);
}

//==============================================================================
TEST (LookTextEditor, OutlineFollowsFocusAndItsProperties)
{
    auto look = makeDistinctLook();
    juce::TextEditor editor;
    editor.setLookAndFeel (look.get());
    editor.setSize (120, 30);
    // Only a component that is showing in a window can take the keyboard focus, so the editor
    // becomes a desktop window of its own.
    editor.addToDesktop (0);
    editor.setVisible (true);
    // The window system may grant the focus with a delay, so the request is repeated. It is an
    // ASSERT because the checks below would mean nothing without focus: the outline would be
    // missing its focused state from the start.
    ASSERT_TRUE (kztest::retryUntilDone ([&]
    {
        editor.grabKeyboardFocus();
        return editor.hasKeyboardFocus (true);
    })) << "the editor could not take the keyboard focus";

    // Paints anew from the editor's current state on each call. The steps below change one thing,
    // look at the pixel and undo the change, so that each result has a single cause.
    auto outlineAt = [&] { return kztest::paintImage (120, 30, [&] (juce::Graphics& g)
                                                      { look->drawTextEditorOutline (g, 120, 30, editor); })
                                      .getPixelAt (2, 15); };

    EXPECT_TRUE (kztest::isNear (outlineAt(), caret, 0)) << "focused: the caret colour";

    editor.getProperties().set ("NoOutline", true);
    EXPECT_EQ (outlineAt().getAlpha(), 0) << "NoOutline: nothing even when focused";
    editor.getProperties().remove ("NoOutline");

    editor.setReadOnly (true);
    EXPECT_TRUE (kztest::isNear (outlineAt(), outline, 0)) << "read-only: the plain outline";
    editor.setReadOnly (false);

    editor.setEnabled (false);
    EXPECT_EQ (outlineAt().getAlpha(), 0) << "disabled: none";
    editor.setEnabled (true);

    auto backgroundAt = [&] { return kztest::paintImage (120, 30, [&] (juce::Graphics& g)
                                                         { look->fillTextEditorBackground (g, 120, 30, editor); })
                                         .getPixelAt (60, 15); };
    EXPECT_TRUE (kztest::isNear (backgroundAt(), canvas, 0));
    // An empty var reads as false, so a look that tested the property's value instead of its
    // presence would still paint the background here.
    editor.getProperties().set ("NoBackground", juce::var());
    EXPECT_EQ (backgroundAt().getAlpha(), 0) << "presence is what counts";

    editor.removeFromDesktop();
    editor.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (LookSlider, SliderObjectMarkerRunsFromTheLeftEdgeTo4PixelsBeforeTheRight)
{
    auto look = makeDistinctLook();
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.getProperties().set ("Style", "SliderObject");
    slider.setLookAndFeel (look.get());
    slider.setSize (120, 24);

    // The position is a pixel coordinate along the track, not a slider value. The two zeros are
    // the minimum and maximum thumb positions, which a slider with a single value has no use for.
    auto paint = [&] (float position, juce::Slider::SliderStyle style, int x, int y, int w, int h)
    {
        return kztest::paintImage (120, 120, [&] (juce::Graphics& g)
                                   { look->drawLinearSlider (g, x, y, w, h, position, 0.0f, 0.0f, style, slider); });
    };
    auto isTrack = [] (juce::Colour c) { return kztest::isNear (c, track, 2); };

    // The track area starts at x = 10, away from the slider's own left edge.
    const auto atMinimum = paint (10.0f, juce::Slider::LinearHorizontal, 10, 2, 100, 20);
    EXPECT_EQ (kztest::runsInRow (atMinimum, 12, 0, 120, isTrack), (std::vector<juce::Range<int>> { { 10, 14 } }));
    EXPECT_TRUE (pixelIs (atMinimum, 60, 12, canvas, 0)) << "background";
    EXPECT_EQ (atMinimum.getPixelAt (60, 0).getAlpha(), 0) << "background inset by 1";

    // The marker is 4 px wide and must stay inside the track from 10 to 110. Its left edge
    // therefore travels only 96 px while the position travels 100, and ends at 106 instead of 110.
    const auto atMaximum = paint (110.0f, juce::Slider::LinearHorizontal, 10, 2, 100, 20);
    EXPECT_EQ (kztest::runsInRow (atMaximum, 12, 0, 120, isTrack), (std::vector<juce::Range<int>> { { 106, 110 } }));
    EXPECT_TRUE (pixelIs (atMaximum, 105, 12, canvas, 0));

    // Only the size is changed to an upright one; the slider itself keeps its horizontal style.
    // The orientation reaches the look through the style argument.
    slider.setSize (24, 120);
    const auto top = paint (10.0f, juce::Slider::LinearVertical, 2, 10, 20, 100);
    const auto bottom = paint (110.0f, juce::Slider::LinearVertical, 2, 10, 20, 100);
    auto column = [&] (const juce::Image& image)
    {
        std::vector<int> rows;
        for (int y = 0; y < 120; ++y)
            if (isTrack (image.getPixelAt (12, y)))
                rows.push_back (y);
        return rows;
    };
    EXPECT_EQ (column (top), (std::vector<int> { 10, 11, 12, 13 }));
    EXPECT_EQ (column (bottom), (std::vector<int> { 106, 107, 108, 109 }));
    slider.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (LookButtonText, BoldTextOnlyWhenThePropertyIsTrue)
{
    auto look = makeDistinctLook();
    // An empty optional leaves the property unset, which is a different case from setting it to
    // false. Both have to give the regular font, and the last check shows that the number 1 counts
    // as true.
    auto paint = [&] (std::optional<juce::var> bold)
    {
        juce::TextButton button ("Wide text");
        button.setSize (140, 30);
        if (bold)
            button.getProperties().set ("bold_text", *bold);
        return kztest::paintImage (140, 30, [&] (juce::Graphics& g) { look->drawButtonText (g, button, false, false); });
    };

    const auto regular = paint (std::nullopt);
    EXPECT_TRUE (kztest::differenceBounds (regular, paint (false)).isEmpty()) << "false draws the regular font";
    EXPECT_FALSE (kztest::differenceBounds (regular, paint (true)).isEmpty());
    EXPECT_TRUE (kztest::differenceBounds (paint (true), paint (1)).isEmpty());
}

TEST (LookButtonText, ColourFollowsToggleHoverAndEnablement)
{
    auto look = makeDistinctLook();
    // Wide letters with thick strokes make it likely that some pixels are fully covered, which
    // inkColour relies on.
    juce::TextButton button ("MMMMMMMM");
    button.setSize (200, 30);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::blue);

    auto inkColour = [&] (bool over, bool down)
    {
        const auto image = kztest::paintImage (200, 30, [&] (juce::Graphics& g) { look->drawButtonText (g, button, over, down); });
        // Starts out transparent, so the first pixel with any ink replaces it. The pixel with the
        // highest alpha is the least blended one and shows the true text colour.
        juce::Colour strongest;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        return strongest;
    };

    EXPECT_TRUE (kztest::isNear (inkColour (false, false), juce::Colours::red, 2));
    EXPECT_TRUE (kztest::isNear (inkColour (true, false), juce::Colours::blue, 2)) << "hover";
    // Hovering selects the "on" colour only while the button is not held down; pressing it returns
    // to the "off" colour.
    EXPECT_TRUE (kztest::isNear (inkColour (true, true), juce::Colours::red, 2)) << "held down";
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (kztest::isNear (inkColour (false, false), juce::Colours::blue, 2));
    button.setEnabled (false);
    // The button is still toggled on here, but only the alpha is checked: half of 255, within 2.
    EXPECT_NEAR (inkColour (false, false).getAlpha(), 128, 2);
}

//==============================================================================
TEST (LookTableHeader, ColumnLinesAtTheirLastPixel)
{
    auto look = makeDistinctLook();
    juce::TableHeaderComponent header;
    header.addColumn ("One", 1, 50);
    header.addColumn ("Hidden", 2, 40);
    header.addColumn ("Two", 3, 70);
    // A hidden column must take up no room. The lines then fall at 50 - 1 = 49 and 50 + 70 - 1 =
    // 119; counting the hidden 40 px would move the second one to 159.
    header.setColumnVisible (2, false);
    header.setSize (200, 20);

    const auto image = kztest::paintImage (200, 20, [&] (juce::Graphics& g) { look->drawTableHeaderBackground (g, header); });
    auto isLine = [] (juce::Colour c) { return kztest::isNear (c, outline, 0); };
    EXPECT_EQ (kztest::runsInRow (image, 10, 0, 200, isLine), (std::vector<juce::Range<int>> { { 49, 50 }, { 119, 120 } }));
    // In a header 20 px high the line covers y from 2 to 17, leaving two pixels free at the top
    // and at the bottom.
    EXPECT_FALSE (isLine (image.getPixelAt (49, 1)));
    EXPECT_TRUE (isLine (image.getPixelAt (49, 2)));
    EXPECT_TRUE (isLine (image.getPixelAt (49, 17)));
    EXPECT_FALSE (isLine (image.getPixelAt (49, 18)));
}

//==============================================================================
TEST (LookWindowButtons, CreatedByTypeAndLaidOutRightToLeftUnlessNative)
{
    // Declared before the settings are fetched, so the temporary folder is in place first and
    // outlives the local handle. This test writes to the settings.
    kztest::TempConfigFolder config;
    auto settings = cmn::SettingsFile::getInstance();
    auto look = makeDistinctLook();

    struct Case { int type; const char* name; };
    // 1, 2 and 4 are JUCE's minimise, maximise and close buttons, and -1 is treated as close. 3 is
    // no single button: it still yields a button object, but one with no name and an empty shape.
    for (auto& c : { Case { 1, "minimise" }, Case { 2, "maximise" }, Case { 4, "close" }, Case { -1, "close" }, Case { 3, "" } })
    {
        std::unique_ptr<juce::Button> button (look->createDocumentWindowButton (c.type));
        auto* own = dynamic_cast<cmn::AppDocumentWindowButton*> (button.get());
        ASSERT_NE (own, nullptr);
        EXPECT_EQ (button->getName(), c.name);
        EXPECT_EQ (button->getButtonText(), c.name);
        EXPECT_EQ (own->getNormalShape().isEmpty(), juce::String (c.name).isEmpty());
    }

    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    juce::TextButton minimise, maximise, close;
    const juce::Rectangle<int> untouched (1, 2, 3, 4);

    settings->setProperty ("native_window", false);
    // Buttons are 27 px wide and placed from the right end of the title bar: close at 594 - 27 =
    // 567, then 540 and 513. The last argument asks for the left side and must have no effect.
    look->positionDocumentWindowButtons (window, 0, 7, 594, 23, &minimise, &maximise, &close, true);
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (567, 7, 27, 23));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (540, 7, 27, 23));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (513, 7, 27, 23)) << "the on-the-left flag is not used";

    look->positionDocumentWindowButtons (window, 0, 7, 594, 23, &minimise, nullptr, &close, false);
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (540, 7, 27, 23)) << "a missing button leaves no gap";

    settings->setProperty ("native_window", true);
    // Gives the buttons bounds that the layout would never produce, so that any move in native
    // window mode is noticed.
    for (auto* b : { &minimise, &maximise, &close })
        b->setBounds (untouched);
    look->positionDocumentWindowButtons (window, 0, 7, 594, 23, &minimise, &maximise, &close, false);
    for (auto* b : { &minimise, &maximise, &close })
        EXPECT_EQ (b->getBounds(), untouched);
}

TEST (LookWindowButtons, RoundBackgroundAndShapeByState)
{
    auto look = makeDistinctLook();
    // Each call uses a new button, so no state carries over between pictures. Hover and press are
    // passed straight to paintButton, without mouse events.
    auto paint = [&] (int type, bool toggled, bool over, bool down, bool enabled = true)
    {
        cmn::AppDocumentWindowButton button (type);
        button.setLookAndFeel (look.get());
        button.setSize (27, 23);
        button.setToggleState (toggled, juce::dontSendNotification);
        button.setEnabled (enabled);
        const auto image = kztest::paintImage (27, 23, [&] (juce::Graphics& g) { button.paintButton (g, over, down); });
        button.setLookAndFeel (nullptr);
        return image;
    };

    // Circle of side 19 at (4, 2); icon square of side 6.9 centred on it at (10.05, 8.05).
    const auto close = paint (4, false, false, false);
    // x = 6 lies inside the circle, which begins at 4, but left of the icon, which begins at
    // 10.05, so the plain background colour shows. The icon's centre is at 10.05 + 3.45 = 13.5 and
    // 8.05 + 3.45 = 11.5, inside pixel (13, 11).
    EXPECT_TRUE (pixelIs (close, 6, 11, hover, 0)) << "background circle in the hover colour";
    EXPECT_EQ (close.getPixelAt (1, 11).getAlpha(), 0);
    EXPECT_EQ (close.getPixelAt (13, 0).getAlpha(), 0);
    EXPECT_TRUE (kztest::isNear (close.getPixelAt (13, 11), panelText, 60)) << "the cross's centre";

    const auto pressed = paint (4, false, false, true);
    EXPECT_FALSE (kztest::isNear (pressed.getPixelAt (13, 11), close.getPixelAt (13, 11), 0)) << "icon dimmed while down";

    const auto highlighted = paint (4, false, true, false);
    EXPECT_TRUE (pixelIs (highlighted, 6, 11, hover.contrasting (0.04f), 0));

    const auto disabled = paint (4, false, false, false, false);
    // A disabled button is drawn at a quarter of its opacity: 0.25 * 255 rounds to 64.
    EXPECT_EQ (disabled.getPixelAt (6, 11).getAlpha(), 64);

    const auto maximise = paint (2, false, false, false);
    const auto restore = paint (2, true, false, false);
    EXPECT_FALSE (kztest::differenceBounds (maximise, restore).isEmpty()) << "full screen shows the toggled shape";
    // Only the maximise button has a second shape, so toggling the minimise button must not change
    // a single pixel.
    EXPECT_TRUE (kztest::differenceBounds (paint (1, false, false, false), paint (1, true, false, false)).isEmpty());
}
