/*
 * Checks the shared font set, the text and icon drawing built on it, the icon strings and the
 * cache of text widths. The font set exists only while somebody holds it, and several tests depend
 * on that: some hold it for their whole body, while others need it to be gone. Drawing is checked
 * by comparing pixels or by measuring the area they cover.
 */
#include <gtest/gtest.h>
#include <functional>

#include "ui/look/Fonts.h"
#include "ui/look/IconGlyphs.h"

namespace
{
/** Bounds of the non-transparent pixels of an image. */
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}
} // namespace

TEST (Fonts, SlotsAndStyles)
{
    auto fonts = cmn::Fonts::getSharedInstance();
    ASSERT_NE (fonts, nullptr);
    // getInstance() only looks at the current set, while getSharedInstance() also keeps it alive.
    EXPECT_EQ (cmn::Fonts::getInstance(), fonts.get());
    EXPECT_EQ (cmn::Fonts::getSharedInstance(), fonts) << "one set while it is held";

    for (int slot = 0; slot < cmn::Fonts::numSlots; ++slot)
        EXPECT_NE (fonts->getTypeface (slot), nullptr) << slot;

    EXPECT_EQ (fonts->getTypeface (cmn::Fonts::defaultSlot), fonts->getTypeface (cmn::Fonts::regularSlot));

    const auto bold = fonts->getFont (1);
    EXPECT_EQ (bold.getTypefacePtr(), fonts->getTypeface (cmn::Fonts::boldSlot));
    EXPECT_FLOAT_EQ (bold.getHeight(), 14.0f);
    EXPECT_EQ (fonts->getFont (3).getTypefacePtr(), fonts->getTypeface (cmn::Fonts::tabularSlot));
    EXPECT_EQ (fonts->getFont (7).getTypefaceName(), juce::Font().getTypefaceName()) << "unknown style: framework default";
    // The requested height of a million is limited to 10000, the largest height a JUCE font takes.
    EXPECT_FLOAT_EQ (fonts->getFont (0, 1.0e6f).getHeight(), 10000.0f);
}

TEST (Fonts, SetIsRebuiltAfterTheLastHolderGoes)
{
    auto fonts = cmn::Fonts::getSharedInstance();
    // Changing the default slot marks this set: if it survived the reset, the new holder below
    // would still find the bold typeface there.
    fonts->setDefaultTypeface (fonts->getTypeface (cmn::Fonts::boldSlot));
    fonts.reset();
    // Holds only if nothing else in the process still keeps the set, so a holder leaked by another
    // test would show up here.
    EXPECT_EQ (cmn::Fonts::getInstance(), nullptr);

    auto again = cmn::Fonts::getSharedInstance();
    EXPECT_EQ (again->getTypeface (cmn::Fonts::defaultSlot), again->getTypeface (cmn::Fonts::regularSlot));
}

TEST (Fonts, WithoutAFontSetTextIsDrawnInTheFrameworkFont)
{
    // A set held elsewhere would make the helpers draw in its typefaces and every comparison below
    // meaningless, so the test stops here.
    ASSERT_EQ (cmn::Fonts::getInstance(), nullptr);

    // Each drawing operation against the same text drawn directly in the framework's font.
    using Draw = std::function<void (juce::Graphics&)>;
    struct Case { const char* what; Draw draw; Draw reference; };
    const juce::Rectangle<int> area (0, 0, 100, 30);
    // Each reference spells out the height the helper has to arrive at by itself. The icon is
    // given -1 and takes its height from the area: 30 / 1.2 = 25.
    const Case cases[] = {
        { "default text",
          [&] (juce::Graphics& g) { cmn::drawDefaultText (g, "Gain", area, juce::Colours::white, juce::Justification::centred); },
          [&] (juce::Graphics& g) { g.setFont (juce::Font (15.0f)); g.drawText ("Gain", area.toFloat(), juce::Justification::centred, true); } },
        { "styled text",
          [&] (juce::Graphics& g) { cmn::drawStyledText (g, "Gain", 0, 0, 100, 30, juce::Colours::white, 2, 12, juce::Justification::left); },
          [&] (juce::Graphics& g) { g.setFont (juce::Font (12.0f)); g.drawText ("Gain", area.toFloat(), juce::Justification::left, true); } },
        { "icon glyph",
          [&] (juce::Graphics& g) { cmn::drawIconGlyph (g, "A", area, juce::Colours::white, -1); },
          [&] (juce::Graphics& g) { g.setFont (juce::Font (25.0f)); g.drawText ("A", area.toFloat(), juce::Justification::centred, false); } },
    };

    for (const auto& c : cases)
    {
        juce::Image drawn (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Image expected (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            // The inner scope ends the graphics context before the pixels are read.
            juce::Graphics g (drawn);
            c.draw (g);
        }
        {
            juce::Graphics g (expected);
            // The helpers are handed their colour as an argument, but the references draw with
            // whatever colour the context has.
            g.setColour (juce::Colours::white);
            c.reference (g);
        }

        // Two blank images would also be equal, so make sure first that something was drawn.
        ASSERT_FALSE (inkBounds (drawn).isEmpty()) << c.what;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                ASSERT_EQ (drawn.getPixelAt (x, y), expected.getPixelAt (x, y)) << c.what << " at " << x << ", " << y;
    }
}

TEST (Fonts, IconGlyphDrawnCentredAtItsHeight)
{
    auto fonts = cmn::Fonts::getSharedInstance();
    juce::Image canvas (juce::Image::ARGB, 120, 24, true);
    {
        juce::Graphics g (canvas);
        cmn::drawIconGlyph (g, cmn::IconGlyphs::glyph2F, canvas.getBounds(), juce::Colours::white, -1);
    }
    // U+002F is a square of 48 % of the em: at height 24 / 1.2 = 20 it is 9.6 pixels wide.
    const auto ink = inkBounds (canvas);
    // The tolerances allow for edge pixels that are only partly covered, which inkBounds() counts
    // in full.
    EXPECT_NEAR (ink.getWidth(), 10, 1);
    EXPECT_NEAR (ink.getCentreX(), 60, 1);
    EXPECT_NEAR (ink.getCentreY(), 12, 2);

    // U+00A1 is a picture of the icon font, not the inverted exclamation mark of a text font.
    juce::GlyphArrangement icon, text;
    // Both strings are laid out at height 50, so a clear difference in width can come only from
    // the typeface, not from the size.
    icon.addLineOfText (juce::Font (fonts->getTypeface (cmn::Fonts::iconSlot)).withHeight (50.0f), cmn::IconGlyphs::glyphA1, 0, 0);
    text.addLineOfText (fonts->getFont (0, 50.0f), cmn::IconGlyphs::glyphA1, 0, 0);
    EXPECT_GT (icon.getBoundingBox (0, -1, true).getWidth(), 1.5f * text.getBoundingBox (0, -1, true).getWidth());
}

TEST (IconGlyphs, TheSetOfStrings)
{
    const auto all = cmn::IconGlyphs::all();
    ASSERT_EQ (all.size(), 82);
    EXPECT_EQ (cmn::IconGlyphs::menu, cmn::IconGlyphs::menuAlt);
    // The two names share one text but are separate objects, so neither may be turned into a
    // reference to the other.
    EXPECT_NE (&cmn::IconGlyphs::menu, &cmn::IconGlyphs::menuAlt);

    for (const auto& glyph : all)
        EXPECT_EQ (glyph.length(), 1) << glyph;

    EXPECT_EQ (cmn::IconGlyphs::glyphAC[0], (juce::juce_wchar) 0xac);
    // Characters above U+007F take two bytes in UTF-8, here C2 AC, although the string has a
    // length of one.
    EXPECT_EQ (std::strlen (cmn::IconGlyphs::glyphAC.toRawUTF8()), 2u);
    EXPECT_EQ (cmn::IconGlyphs::openFolder, "k");
    EXPECT_EQ (cmn::IconGlyphs::syncBToA, "U");
}

TEST (CachedFontStringWidth, FirstWidthRoundedThenExact)
{
    auto fonts = cmn::Fonts::getSharedInstance();
    auto& cache = cmn::CachedFontStringWidth::getInstance();
    const auto font = fonts->getFont (2, 13.3f);

    // The first text measured with this font comes back rounded up to a whole pixel, while the
    // second comes back exact. Asking for the first again has to return the rounded number, which
    // shows that the stored width is reused and not measured afresh.
    const auto gain = cache.getStringWidth (font, "Gain");
    EXPECT_EQ (gain, std::ceil (font.getStringWidthFloat ("Gain")));

    const auto other = cache.getStringWidth (font, "Sustain level");
    EXPECT_FLOAT_EQ (other, font.getStringWidthFloat ("Sustain level"));
    EXPECT_EQ (cache.getStringWidth (font, "Gain"), gain);

    // This is the 32-bit starting value of FNV-1a, before any byte is mixed in.
    EXPECT_EQ (cmn::CachedFontStringWidth::hashText (""), 2166136261u);
    EXPECT_EQ (cmn::CachedFontStringWidth::hashText ("bubble"), 0x943fda6fu);
    // Bytes above 0x7F are sign-extended, unlike standard FNV-1a (0xd5039a22).
    EXPECT_EQ (cmn::CachedFontStringWidth::hashText (juce::CharPointer_UTF8 ("G\xc3\xa4in")), 0x273ecc22u);
}
