/*
 * Decodes the embedded images, fonts, texts and vector drawings and compares the results with
 * known sizes, names and markup. Images, texts and the icon font are looked up by numeric id
 * through BinResManager, while the text fonts are inflated straight from their blobs. A table of
 * expected sizes drives the PNG test, and the last test walks the upper id range and skips the ids
 * that table lists as bitmaps. Results that later lines depend on are checked with ASSERT, which
 * leaves the test at once; EXPECT lets a run go on and report further mismatches.
 */
#include <gtest/gtest.h>

#include "assets/EmbeddedResources.h"
#include "ui/look/BinResManager.h"
#include "ui/look/Drawables.h"
#include "ui/look/ImageStrip.h"

using cmn::BinResManager;

namespace
{
// Expected geometry of one stored PNG. Frames are stacked vertically, so where a frame size is
// given, frames times frameHeight equals height: id 5 has 105 * 140 = 14700 and id 10 has 127 * 64
// = 8128.
struct PngCase
{
    int id;
    int width, height;
    int frameWidth, frameHeight; // -1: no frame chunks
    // An image without frame chunks still counts as one frame.
    int frames;
};

const PngCase pngCases[] = {
    { 2, 82, 234, 82, 117, 2 },       { 3, 51, 102, 51, 51, 2 },     { 4, 82, 234, 82, 117, 2 },
    { 5, 140, 14700, 140, 140, 105 }, { 10, 64, 8128, 64, 64, 127 }, { 11, 670, 695, -1, -1, 1 },
    { 12, 512, 512, -1, -1, 1 },      { 64013, 134, 128, -1, -1, 1 }, { 64033, 134, 128, -1, -1, 1 },
    { 64034, 728, 90, -1, -1, 1 },    { 64035, 728, 90, -1, -1, 1 }, { 64036, 728, 90, -1, -1, 1 },
    { 64037, 728, 90, -1, -1, 1 },    { 64038, 728, 90, -1, -1, 1 }, { 64039, 728, 90, -1, -1, 1 },
    { 64040, 728, 90, -1, -1, 1 },    { 64041, 24, 24, -1, -1, 1 },
};

// Gives an empty string when the lookup fails, so a missing id shows up as a failed text check in
// the caller.
juce::String resourceText (int id)
{
    juce::MemoryBlock block;
    return BinResManager::getData (id, block) ? block.toString() : juce::String();
}
} // namespace

TEST (Assets, PngSizesAndFrameChunks)
{
    for (const auto& c : pngCases)
    {
        SCOPED_TRACE (c.id);
        const auto* data = BinResManager::getDataPointer (c.id);
        const auto size = BinResManager::getStoredSize (c.id);
        ASSERT_NE (data, nullptr);
        // A PNG starts with byte 0x89 followed by the letters PNG, so index 1 tells a raw image
        // from a compressed stream.
        EXPECT_EQ (static_cast<const unsigned char*> (data)[1], 'P') << "images are stored raw";

        const auto image = BinResManager::loadImage (c.id);
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        // Both start at 0, so an expected -1 also proves that the reader writes its "no frame
        // size" result instead of leaving the arguments alone.
        int fw = 0, fh = 0;
        cmn::readPngFrameSize (data, size, fw, fh);
        EXPECT_EQ (fw, c.frameWidth);
        EXPECT_EQ (fh, c.frameHeight);

        const cmn::ImageStrip strip (c.id, data, size);
        EXPECT_EQ (strip.getNumFrames(), c.frames);
        cmn::ImageStripCache::release (c.id);
    }
}

TEST (Assets, StripFramesDifferWhereTheyShould)
{
    // Footswitch released/pressed and LED dark/lit must be different pictures.
    for (const int id : { 2, 3 })
    {
        const auto image = BinResManager::loadImage (id);
        // Each strip holds two frames of equal height, so row y + half is row y of the second
        // frame: half is 117 for id 2 and 51 for id 3.
        const auto half = image.getHeight() / 2;
        int differing = 0;

        for (int y = 0; y < half; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                differing += image.getPixelAt (x, y) != image.getPixelAt (x, y + half) ? 1 : 0;

        // More than 50 pixels must change, out of 82 * 117 = 9594 for id 2 and 51 * 51 = 2601 for
        // id 3.
        EXPECT_GT (differing, 50) << id;
    }

    // The lit LED frame is clearly red in its centre, the dark one is not bright.
    const auto led = BinResManager::loadImage (3);
    // Pixel (25, 25) is the centre of a 51 by 51 frame. The lit frame starts at row 51, so its
    // centre is at row 76.
    const auto dark = led.getPixelAt (25, 25);
    const auto lit = led.getPixelAt (25, 25 + 51);
    EXPECT_GT (lit.getRed(), 200);
    EXPECT_LT (dark.getBrightness(), 0.5f);
}

TEST (Assets, TextFontsLoadWithTheirNames)
{
    // Family and style as the framework reports them (the typographic names where a cut has them).
    struct FontCase
    {
        const kz_assets::Blob* blob;
        const char* family;
        const char* style;
    };

    const FontCase cases[] = { { &kz_assets::interRegular, "Inter", "Regular" },
                               { &kz_assets::interBold, "Inter", "Bold" },
                               { &kz_assets::interSemiBold, "Inter", "SemiBold" },
                               { &kz_assets::interTabular, "Inter", "Tabular" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        auto typeface = cmn::createTypefaceFromCompressed (c.blob->data, c.blob->storedSize, c.blob->uncompressedSize);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        // A width above 10 at height 20 shows that the typeface really has glyphs for the text,
        // not just a valid name table.
        EXPECT_GT (juce::Font (typeface).withHeight (20.0f).getStringWidthFloat ("Sustain"), 10.0f);
    }

    // Tabular digits share one advance width, so four ones measure the same as four eights. The
    // regular cut must differ, which shows that the comparison can tell the two cuts apart.
    const auto& t = kz_assets::interTabular;
    const auto tabular = juce::Font (cmn::createTypefaceFromCompressed (t.data, t.storedSize, t.uncompressedSize)).withHeight (20.0f);
    const auto& r = kz_assets::interRegular;
    const auto regular = juce::Font (cmn::createTypefaceFromCompressed (r.data, r.storedSize, r.uncompressedSize)).withHeight (20.0f);
    EXPECT_FLOAT_EQ (tabular.getStringWidthFloat ("1111"), tabular.getStringWidthFloat ("8888")) << "digits are tabular";
    EXPECT_NE (regular.getStringWidthFloat ("1111"), regular.getStringWidthFloat ("8888"));
}

TEST (Assets, IconFontHasAnOutlineForEveryCodePoint)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (BinResManager::getProductData (9, bytes));
    auto typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    ASSERT_NE (typeface, nullptr);
    EXPECT_FALSE (juce::Font::findAllTypefaceNames().contains (typeface->getName())) << "no system font shares the name";

    // The two code ranges hold 78 and 13 characters, so 91 different outlines are expected at the
    // end.
    std::vector<juce::juce_wchar> codes;
    for (juce::juce_wchar c = 0x21; c <= 0x6e; ++c)
        codes.push_back (c);
    for (juce::juce_wchar c = 0xa1; c <= 0xad; ++c)
        codes.push_back (c);

    const juce::Font font (typeface);
    std::set<juce::String> outlines;

    for (const auto code : codes)
    {
        juce::GlyphArrangement glyphs;
        // Every glyph is laid out at the same origin and height, so two code points with the same
        // picture give the same path text and collapse into one set entry.
        glyphs.addLineOfText (font.withHeight (100.0f), juce::String::charToString (code), 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        const auto bounds = outline.getBounds();
        // At height 100 a missing or empty glyph has bounds near zero and fails here. The limit
        // for the shorter side is low, so that thin shapes such as a bar still pass.
        EXPECT_GT (juce::jmax (bounds.getWidth(), bounds.getHeight()), 40.0f) << std::hex << (int) code;
        EXPECT_GT (juce::jmin (bounds.getWidth(), bounds.getHeight()), 4.0f) << std::hex << (int) code;
        outlines.insert (outline.toString());
    }

    EXPECT_EQ (outlines.size(), codes.size()) << "every code point has its own picture";
}

TEST (Assets, TextsAndVectorImages)
{
    // The text comes back with its product placeholder still in place; the lookup does not fill it
    // in.
    EXPECT_TRUE (resourceText (7).startsWith ("%(PRODUCT)%"));
    EXPECT_TRUE (resourceText (8).contains ("SIL Open Font License"));
    EXPECT_TRUE (resourceText (7).contains ("SIL Open Font License"));

    for (int id = 64008; id <= 64045; ++id)
    {
        // These ten ids are bitmaps and appear in pngCases; the other 28 ids of the range must be
        // SVG.
        if (id == 64013 || id == 64033 || (id >= 64034 && id <= 64041))
            continue;

        SCOPED_TRACE (id);
        EXPECT_TRUE (resourceText (id).contains ("<svg"));
        EXPECT_NE (cmn::createDrawableFromResource (id), nullptr);
    }

    // The checks from here on compare the SVG source literally, so rewriting a colour or a viewBox
    // in another notation fails them even if the drawing looks the same.
    for (const int id : { 64012, 64019 })
        EXPECT_TRUE (resourceText (id).contains ("fill=\"#000000\"")) << id;

    EXPECT_TRUE (resourceText (64019).contains ("viewBox=\"0 0 100 100\""));
    EXPECT_TRUE (resourceText (64031).contains ("viewBox=\"0 0 204.22 205.01\""));
    EXPECT_TRUE (resourceText (64011).contains ("fill=\"#ffffff\""));
}
