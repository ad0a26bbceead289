/*
 * Checks a stack blur against a brute-force version of the same arithmetic, then checks two shadow
 * classes that keep their blurred masks between draws. The blur test fills a mask with repeatable
 * noise, works out the expected pixels from the weighted-sum definition and demands exact
 * equality, rounding included. The shadow tests draw into an off-screen canvas and read render
 * counters, so they can tell a reused mask from a fresh one that looks the same. Sampled pixels
 * confirm that the shadow landed where the path and offset put it.
 */
#include <gtest/gtest.h>

#include "ui/look/PathShadow.h"
#include "ui/look/StackBlur.h"
#include "ui/look/StackShadow.h"

#include <random>

namespace
{
/** The definition: triangular weights over 2r+1 pixels, clamped edges, rows then columns,
    each pass truncated. */
std::vector<int> naiveBlur (std::vector<int> pixels, int w, int h, int radius)
{
    // Radius 0 is treated as 1 and 300 as 254, so the out-of-range cases below still have a
    // defined answer. The weights rise from 1 to r + 1 and fall back to 1, which adds up to (r +
    // 1) squared: for r = 1 they are 1, 2, 1 and the divisor is 4.
    const int r = juce::jlimit (1, 254, radius);
    const int divisor = (r + 1) * (r + 1);
    auto pass = [&] (bool rows)
    {
        auto out = pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The largest possible sum is 255 * 255 * 255 = 16581375 at radius 254, which fits
                // even where long has 32 bits.
                long sum = 0;
                for (int k = -r; k <= r; ++k)
                {
                    const int sx = rows ? juce::jlimit (0, w - 1, x + k) : x;
                    const int sy = rows ? y : juce::jlimit (0, h - 1, y + k);
                    sum += (long) (r + 1 - std::abs (k)) * pixels[(size_t) (sy * w + sx)];
                }
                out[(size_t) (y * w + x)] = (int) (sum / divisor);
            }
        // The pass reads the old pixels throughout and replaces them at the end; writing in place
        // would feed already blurred neighbours into later sums.
        pixels = out;
    };
    // Each pass rounds down, so swapping the two could change a pixel by rounding alone and break
    // the exact comparison.
    pass (true);
    pass (false);
    return pixels;
}

// The standard fixes the output of mt19937 for a given seed, so a failing mask can be reproduced
// on any platform.
juce::Image randomMask (int w, int h, unsigned seed)
{
    juce::Image image (juce::Image::SingleChannel, w, h, true);
    std::mt19937 rng (seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) (rng() & 0xff);
    return image;
}

std::vector<int> pixelsOf (const juce::Image& image)
{
    std::vector<int> out;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.push_back (*data.getPixelPointer (x, y));
    return out;
}

juce::Path roundedBox (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRoundedRectangle (x, y, w, h, 6.0f);
    return p;
}
} // namespace

TEST (StackBlur, EqualsNaiveTriangularConvolution)
{
    struct Case { int w, h, radius; };
    // The sizes include windows wider than the image. In the 1x1 case with radius 5 every sample
    // is the same pixel v, so the sum is 36 * v, divided by 36, and v must come back unchanged.
    const Case cases[] = { { 17, 11, 0 }, { 17, 11, 1 }, { 23, 19, 3 }, { 9, 40, 7 }, { 31, 5, 20 },
                           { 1, 1, 5 }, { 3, 600, 254 }, { 600, 3, 300 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << "x" << c.h << " r=" << c.radius);
        auto image = randomMask (c.w, c.h, (unsigned) (c.w * 31 + c.radius));
        // The expected pixels are taken first because the blur overwrites the image.
        const auto expected = naiveBlur (pixelsOf (image), c.w, c.h, c.radius);
        cmn::stackBlurSingleChannel (image, c.radius);
        EXPECT_EQ (pixelsOf (image), expected);
    }
}

TEST (StackBlur, RadiusClampAndOtherFormats)
{
    auto a = randomMask (30, 30, 1);
    // juce::Image handles share their pixels when copied, so a plain assignment would have both
    // blurs run on one image.
    auto b = a.createCopy();
    cmn::stackBlurSingleChannel (a, 0);
    cmn::stackBlurSingleChannel (b, 1);
    EXPECT_EQ (pixelsOf (a), pixelsOf (b));

    juce::Image argb (juce::Image::ARGB, 8, 8, true);
    argb.setPixelAt (4, 4, juce::Colours::white);
    cmn::stackBlurSingleChannel (argb, 3);
    EXPECT_EQ (argb.getPixelAt (4, 4), juce::Colours::white) << "only single-channel images are blurred";
}

TEST (PathShadow, CachesUntilShapeScaleOrRadiusChange)
{
    cmn::PathShadow shadow;
    shadow.setColour (juce::Colours::black);
    shadow.setRadius (6);
    shadow.setOffset ({ 0, 3 });

    juce::Image canvas (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (canvas);

    shadow.draw (g, roundedBox (20, 20, 60, 40));
    EXPECT_EQ (shadow.getMaskRenderCount(), 1);
    // The box is 60 wide at scale 1 and the blur reaches 6 pixels out on both sides, giving 72.
    EXPECT_EQ (shadow.getComposite().getWidth(), 60 + 2 * 6);
    // The box spans y 20 to 60, so its centre is at 40 and the offset moves the shadow's centre to
    // 43.
    EXPECT_GT (canvas.getPixelAt (50, 40 + 3).getAlpha(), 200);
    EXPECT_EQ (canvas.getPixelAt (150, 150).getAlpha(), 0);

    // Same shape elsewhere: drawn at the new place without blurring again.
    shadow.draw (g, roundedBox (100, 120, 60, 40));
    EXPECT_EQ (shadow.getMaskRenderCount(), 1);
    EXPECT_EQ (shadow.getCompositeCount(), 1);
    EXPECT_GT (canvas.getPixelAt (130, 143).getAlpha(), 200);

    // Colour only: re-coloured, not re-blurred.
    shadow.setColour (juce::Colours::red);
    shadow.draw (g, roundedBox (100, 120, 60, 40));
    EXPECT_EQ (shadow.getMaskRenderCount(), 1);
    EXPECT_EQ (shadow.getCompositeCount(), 2);

    // Radius: re-blurred even with the same offset and spread.
    shadow.setRadius (9);
    shadow.draw (g, roundedBox (100, 120, 60, 40));
    EXPECT_EQ (shadow.getMaskRenderCount(), 2);

    // A new shape.
    shadow.draw (g, roundedBox (10, 10, 30, 30));
    EXPECT_EQ (shadow.getMaskRenderCount(), 3);
}

TEST (PathShadow, FractionalScaleGrowsTheMaskByOnePixel)
{
    juce::Image canvas (juce::Image::ARGB, 300, 300, true);

    for (const float scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        // A new Graphics for each scale keeps the transforms from multiplying up.
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        cmn::PathShadow shadow;
        shadow.setRadius (4);
        shadow.draw (g, roundedBox (10, 10, 40, 20));
        EXPECT_FLOAT_EQ (shadow.getScale(), scale);

        const auto& layer = shadow.getLayers().front();
        // At scale 1.5 the radius becomes 4 * 1.5 = 6 and the mask grows by 7; at scale 2 it grows
        // by exactly 8.
        const int extra = scale == std::floor (scale) ? 0 : 1;
        EXPECT_EQ (layer.maskBounds, layer.pathBounds.expanded (juce::roundToInt (4 * scale) + extra));
    }
}

TEST (PathShadow, EmptyPathStillDraws)
{
    juce::Image canvas (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (canvas);
    cmn::PathShadow shadow;
    shadow.setRadius (5);
    shadow.draw (g, juce::Path());
    EXPECT_TRUE (shadow.getComposite().isValid());
    EXPECT_EQ (shadow.getMaskRenderCount(), 1);
}

TEST (StackShadow, OneCachedShadowPerKey)
{
    // The literal is above the signed 32-bit maximum, so the key is compared as unsigned.
    EXPECT_EQ ((juce::uint32) cmn::StackShadow::keyForName ("bubble"), 0x943fda6fu);

    // The cache lives as long as the process and the look fills it under the product's own
    // names (tooltips, bubbles), so this test takes a key nobody else uses, new on every run.
    static int run = 0;
    const auto name = "stack_shadow_test_" + juce::String (++run);
    const auto key = cmn::StackShadow::keyForName (name.toRawUTF8());
    ASSERT_EQ (cmn::StackShadow::findShadow (key), nullptr);

    juce::Image canvas (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (canvas);
    cmn::StackShadow::drawShadow (key, g, roundedBox (30, 30, 80, 50), juce::Colours::black.withAlpha (0.5f), 8, { 0, 2 });
    auto* shadow = cmn::StackShadow::findShadow (key);
    ASSERT_NE (shadow, nullptr);
    EXPECT_EQ (shadow->getLayers().front().radius, 8);

    cmn::StackShadow::drawShadow (key, g, roundedBox (60, 90, 80, 50), juce::Colours::black.withAlpha (0.5f), 8, { 0, 2 });
    // The same pointer shows that the second draw reused the entry, and the count of 1 shows that
    // moving the path did not blur it again.
    EXPECT_EQ (cmn::StackShadow::findShadow (key), shadow);
    EXPECT_EQ (shadow->getMaskRenderCount(), 1);
    EXPECT_GT (canvas.getPixelAt (100, 117).getAlpha(), 100);
}
