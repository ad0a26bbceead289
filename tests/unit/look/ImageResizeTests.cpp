/*
 * Checks the image resizer on generated images and on one real picture: format and size of the
 * result, averaging when shrinking, valid premultiplied colours, and correct reading of rows that
 * do not follow each other directly in memory. Expected pixels come from the source, from simple
 * arithmetic or from a second resize, so no reference pictures are needed.
 */
#include <gtest/gtest.h>

#include "ui/look/BinResManager.h"
#include "ui/look/ImageResize.h"

TEST (ResizeImageHighQuality, FormatsAndSizes)
{
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        SCOPED_TRACE ((int) format);
        juce::Image source (format, 40, 30, true);
        source.clear (source.getBounds(), juce::Colour (0xff336699));
        // One call shrinks the width and enlarges the height, so both directions are covered for
        // each format.
        const auto resized = cmn::resizeImageHighQuality (source, 17, 55);
        EXPECT_EQ (resized.getFormat(), format);
        EXPECT_EQ (resized.getWidth(), 17);
        EXPECT_EQ (resized.getHeight(), 55);
        // A flat image stays flat.
        EXPECT_EQ (resized.getPixelAt (0, 0), source.getPixelAt (0, 0));
        EXPECT_EQ (resized.getPixelAt (16, 54), source.getPixelAt (39, 29));
    }

    // A null source or a target without width gives a null image.
    EXPECT_TRUE (cmn::resizeImageHighQuality (juce::Image(), 10, 10).isNull());
    EXPECT_TRUE (cmn::resizeImageHighQuality (juce::Image (juce::Image::ARGB, 4, 4, true), 0, 10).isNull());
}

TEST (ResizeImageHighQuality, LargeDownScaleAveragesInsteadOfSkipping)
{
    // One-pixel stripes: skipping pixels would give black or white, averaging gives grey.
    juce::Image stripes (juce::Image::RGB, 400, 400, true);
    for (int x = 0; x < 400; x += 2)
        stripes.clear ({ x, 0, 1, 400 }, juce::Colours::white);

    // Each target pixel covers 400 / 25 = 16 columns, eight white and eight black, so the average
    // is 255 / 2 = 127.5. The third point lies in a corner, where the filter reaches past the edge
    // of the image.
    const auto small = cmn::resizeImageHighQuality (stripes, 25, 25);
    for (const auto& [x, y] : { std::pair { 12, 12 }, std::pair { 3, 20 }, std::pair { 24, 0 } })
        EXPECT_NEAR (small.getPixelAt (x, y).getRed(), 128, 6) << x << "," << y;
}

TEST (ResizeImageHighQuality, PremultipliedEdgesStayValid)
{
    const auto face = cmn::BinResManager::loadImage (11);
    ASSERT_TRUE (face.isValid());
    const auto scaled = cmn::resizeImageHighQuality (face, 364, 378);
    const juce::Image::BitmapData data (scaled, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < scaled.getHeight(); ++y)
        for (int x = 0; x < scaled.getWidth(); ++x)
        {
            // Reads the stored premultiplied values, in which no channel may exceed alpha.
            // getPixelAt() would convert them back to a plain colour and hide a violation.
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
            ASSERT_LE (p->getRed(), p->getAlpha());
            ASSERT_LE (p->getGreen(), p->getAlpha());
            ASSERT_LE (p->getBlue(), p->getAlpha());
        }
}

// Pixels are read where they lie: a part of a larger image (rows further apart than its width)
// and an RGB image whose rows are padded must give exactly what a packed copy of them gives.
TEST (ResizeImageHighQuality, RowsThatLieApartGiveWhatAPackedCopyGives)
{
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    juce::Random random (7);
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        SCOPED_TRACE ((int) format);
        // 101 RGB pixels take 303 bytes, which is not a multiple of four, so rows aligned to four
        // bytes end in padding.
        juce::Image whole (format, 101, 67, true);
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                whole.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                      (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256)));

        // The clipped image shares the memory of the whole: its rows are 61 pixels wide but still
        // lie 101 pixels apart, with random neighbours on all sides that a wrong step would pick
        // up.
        const auto part = whole.getClippedImage ({ 13, 9, 61, 47 });
        const auto copy = part.createCopy();
        // The first size shrinks the 61 x 47 part, the second enlarges it.
        for (const auto& [w, h] : { std::pair { 23, 19 }, std::pair { 150, 90 } })
        {
            const auto fromPart = cmn::resizeImageHighQuality (part, w, h);
            const auto fromCopy = cmn::resizeImageHighQuality (copy, w, h);
            ASSERT_EQ (fromPart.getBounds(), fromCopy.getBounds());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ (fromPart.getPixelAt (x, y), fromCopy.getPixelAt (x, y)) << w << "x" << h << " at " << x << "," << y;
        }
    }
}
