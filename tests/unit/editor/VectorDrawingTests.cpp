// The vector-drawing layer and the scaled image texture on a real OpenGL 3.2 context (Mesa
// under Xvfb): a renderer draws with them, and the frame buffer is read back.
#include "core/ZembrikProcessor.h"
#include "platform/VectorGraphics.h"
#include "support/MessagePump.h"
#include "support/ReadbackRenderManager.h"
#include "support/TestEditor.h"
#include "ui/controls/LevelFader.h"
#include "ui/editor/ScaledImageTexture.h"

#include <gtest/gtest.h>

namespace
{
/** Draws whatever its drawing function says, in its own coordinates, every frame. */
struct DrawingRenderer : public juce::Component,
                         public cmn::IRenderer
{
    using Draw = std::function<void (kvb::VectorGraphics&)>;

    explicit DrawingRenderer (cmn::RenderManager& m) : manager (m) {}
    ~DrawingRenderer() override { manager.removeRenderer (this); }

    void setDraw (Draw d)
    {
        const juce::ScopedLock sl (lock);
        draw = std::move (d);
        ++version;
        current = 0;
    }

    /** The number of frames drawn with the current drawing function. */
    int framesOfCurrent() const { return current.load(); }

    void rendererAttached (RenderContext&) override {}
    void renderFrame (RenderContext& rc, juce::Rectangle<int>) override
    {
        const juce::ScopedLock sl (lock);
        if (rc.vg == nullptr)
            return;
        if (drawnVersion != version)
        {
            drawnVersion = version;
            current = 0;
        }
        cmn::fillRectangle (*rc.vg, getLocalBounds().toFloat(), juce::Colours::black);
        if (draw != nullptr)
            draw (*rc.vg);
        ++current;
    }
    void rendererDetached (RenderContext& rc) override
    {
        if (onDetached != nullptr && rc.vg != nullptr)
            onDetached (*rc.vg);
    }

    cmn::RenderManager& manager;
    juce::CriticalSection lock;
    Draw draw;
    std::function<void (kvb::VectorGraphics&)> onDetached;
    int version = 0, drawnVersion = -1;
    std::atomic<int> current { 0 };
};

class VectorDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! kztest::haveDisplay())
            GTEST_SKIP() << "no X display";

        auto manager = std::make_unique<kztest::ReadbackRenderManager>();
        readback = manager.get();
        editor = std::make_unique<kztest::TestEditor> (processor, std::move (manager));
        renderer = std::make_unique<DrawingRenderer> (*readback);
        renderer->setBounds (origin.x, origin.y, 100, 100);
        editor->addAndMakeVisible (*renderer);
        readback->addRenderer (renderer.get());
        editor->showOnDesktop();
    }

    void TearDown() override
    {
        renderer.reset();
        editor.reset();
    }

    /** Draws with the function and waits until a frame drawn with it has been read back. */
    void drawAndWait (DrawingRenderer::Draw draw)
    {
        renderer->setDraw (std::move (draw));
        // Frames come from the OpenGL thread, maybe before the loop runs.
        const kztest::Awaited drawn ([&] { return renderer->framesOfCurrent() >= 2; });
        ASSERT_TRUE (drawn.runMessageLoopUntilTrue());
    }

    /** The colour read back at the renderer's own (x, y). */
    juce::Colour at (int x, int y) const { return readback->pixelAt (origin.x + x, origin.y + y); }

    ZembrikProcessor processor;
    const juce::Point<int> origin { 40, 30 };
    kztest::ReadbackRenderManager* readback = nullptr;
    std::unique_ptr<kztest::TestEditor> editor;
    std::unique_ptr<DrawingRenderer> renderer;
};

void fillAll (kvb::VectorGraphics& vg, juce::Colour colour)
{
    cmn::fillRectangle (vg, { 0.0f, 0.0f, 100.0f, 100.0f }, colour);
}

bool near (juce::Colour c, juce::Colour expected, int tolerance = 6)
{
    return std::abs (c.getRed() - expected.getRed()) <= tolerance && std::abs (c.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (c.getBlue() - expected.getBlue()) <= tolerance;
}

/** R, G, B, A rows of a solid colour, premultiplied as the layer takes them. */
std::vector<juce::uint8> solidRGBA (int w, int h, juce::Colour c)
{
    const auto p = c.getPixelARGB();
    std::vector<juce::uint8> data;
    for (int i = 0; i < w * h; ++i)
        data.insert (data.end(), { p.getRed(), p.getGreen(), p.getBlue(), p.getAlpha() });
    return data;
}
} // namespace

TEST_F (VectorDrawing, GradientRunsFromItsStartColourToItsEndColour)
{
    drawAndWait ([] (kvb::VectorGraphics& vg)
    {
        vg.beginPath();
        vg.rect (0.0f, 0.0f, 100.0f, 100.0f);
        vg.fillPaint (vg.linearGradient (0.0f, 0.0f, 100.0f, 0.0f, juce::Colours::red, juce::Colours::blue));
        vg.fill();
    });

    EXPECT_GT (at (2, 50).getRed(), 240);
    EXPECT_LT (at (2, 50).getBlue(), 15);
    EXPECT_GT (at (97, 50).getBlue(), 240);
    EXPECT_LT (at (97, 50).getRed(), 15);
    EXPECT_NEAR (at (50, 50).getRed(), 128, 12);
    EXPECT_NEAR (at (50, 50).getBlue(), 128, 12);
    EXPECT_EQ (at (50, 10), at (50, 90)); // a horizontal gradient is the same down a column

    // The paint takes the transform current when it is set: moved with it.
    drawAndWait ([] (kvb::VectorGraphics& vg)
    {
        vg.translate (50.0f, 0.0f);
        vg.beginPath();
        vg.rect (-50.0f, 0.0f, 100.0f, 100.0f);
        vg.fillPaint (vg.linearGradient (0.0f, 0.0f, 50.0f, 0.0f, juce::Colours::red, juce::Colours::blue));
        vg.fill();
    });
    EXPECT_GT (at (20, 50).getRed(), 240);  // before the start: the start colour
    EXPECT_NEAR (at (75, 50).getRed(), 128, 12);
    EXPECT_GT (at (99, 50).getBlue(), 240);
}

TEST_F (VectorDrawing, ImagesKeepTheirColoursTakeThePatternAlphaAndCanBeDeleted)
{
    struct Case
    {
        const char* name;
        juce::Colour image;
        float alpha;
        juce::Colour expected; // over black
    };
    const Case cases[] = {
        { "red stays red", juce::Colours::red, 1.0f, juce::Colours::red },
        { "blue stays blue", juce::Colours::blue, 1.0f, juce::Colours::blue },
        { "half alpha over black", juce::Colour (0xff00ff00), 0.5f, juce::Colour (0xff008000) },
        { "an alpha above 1 counts as 1", juce::Colour (0xff00ff00), 3.0f, juce::Colour (0xff00ff00) },
        { "a transparent pattern draws nothing", juce::Colours::white, 0.0f, juce::Colours::black },
    };

    for (const auto& c : cases)
    {
        std::atomic<int> numImages { -1 };
        drawAndWait ([&] (kvb::VectorGraphics& vg)
        {
            const auto pixels = solidRGBA (4, 4, c.image);
            const auto image = vg.createImageRGBA (4, 4, pixels.data());
            vg.beginPath();
            vg.rect (0.0f, 0.0f, 50.0f, 50.0f);
            vg.fillPaint (vg.imagePattern (0.0f, 0.0f, 50.0f, 50.0f, 0.0f, image, c.alpha));
            vg.fill();
            vg.deleteImage (image);
            numImages = vg.getNumImages();
        });
        EXPECT_TRUE (near (at (25, 25), c.expected)) << c.name << ": " << at (25, 25).toDisplayString (true);
        EXPECT_EQ (at (75, 75), juce::Colours::black) << c.name;
        EXPECT_EQ (numImages.load(), 0) << c.name;
    }

    // A deleted or unknown image, or unusable data, draws nothing and makes nothing.
    std::atomic<int> made { -1 };
    drawAndWait ([&] (kvb::VectorGraphics& vg)
    {
        const auto pixels = solidRGBA (2, 2, juce::Colours::white);
        const auto image = vg.createImageRGBA (2, 2, pixels.data());
        vg.deleteImage (image);
        vg.deleteImage (image);
        vg.deleteImage (12345);
        made = vg.createImageRGBA (0, 2, pixels.data()) + vg.createImageRGBA (2, 2, nullptr);
        vg.beginPath();
        vg.rect (0.0f, 0.0f, 100.0f, 100.0f);
        vg.fillPaint (vg.imagePattern (0.0f, 0.0f, 100.0f, 100.0f, 0.0f, image, 1.0f));
        vg.fill();
    });
    EXPECT_EQ (made.load(), 0);
    EXPECT_EQ (at (50, 50), juce::Colours::black);

    // A pattern turned by a quarter turn around its origin: the image's left half (red) is
    // then along the top, its right half (blue) at the bottom.
    drawAndWait ([] (kvb::VectorGraphics& vg)
    {
        std::vector<juce::uint8> pixels;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                pixels.insert (pixels.end(), { (juce::uint8) (x < 50 ? 255 : 0), 0, (juce::uint8) (x < 50 ? 0 : 255), 255 });
        const auto image = vg.createImageRGBA (100, 100, pixels.data());
        vg.beginPath();
        vg.rect (0.0f, 0.0f, 100.0f, 100.0f);
        vg.fillPaint (vg.imagePattern (100.0f, 0.0f, 100.0f, 100.0f, juce::MathConstants<float>::halfPi, image, 1.0f));
        vg.fill();
        vg.deleteImage (image);
    });
    EXPECT_GT (at (50, 25).getRed(), 200);
    EXPECT_LT (at (50, 25).getBlue(), 50);
    EXPECT_GT (at (50, 75).getBlue(), 200);
    EXPECT_LT (at (50, 75).getRed(), 50);
}

TEST_F (VectorDrawing, ScissorsIntersectTurnWithTheTransformAndAreRestored)
{
    // Two scissors: only what they have in common is drawn; restore brings back the one before.
    drawAndWait ([] (kvb::VectorGraphics& vg)
    {
        vg.save();
        vg.scissor (0.0f, 0.0f, 60.0f, 60.0f);
        vg.intersectScissor (40.0f, 40.0f, 60.0f, 60.0f);
        fillAll (vg, juce::Colours::white);
        vg.restore();
        vg.beginPath();
        vg.rect (0.0f, 90.0f, 10.0f, 10.0f);
        vg.fillColour (juce::Colours::red);
        vg.fill();
    });
    EXPECT_EQ (at (50, 50), juce::Colours::white);
    EXPECT_EQ (at (30, 30), juce::Colours::black);
    EXPECT_EQ (at (70, 70), juce::Colours::black);
    EXPECT_EQ (at (45, 10), juce::Colours::black);
    EXPECT_EQ (at (5, 95), juce::Colours::red); // drawn after the restore, outside both

    // A scissor set under a turned transform is a diamond: its corners' axis-aligned box is
    // not drawn, its centre and the points of the diamond are.
    const auto turn = juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f, 50.0f, 50.0f);
    drawAndWait ([turn] (kvb::VectorGraphics& vg)
    {
        vg.save();
        vg.transform (turn);
        vg.scissor (25.0f, 25.0f, 50.0f, 50.0f);
        vg.transform (turn.inverted()); // the scissor stays where it was set
        fillAll (vg, juce::Colours::white);
        vg.restore();
    });
    const auto half = juce::roundToInt (25.0f * std::sqrt (2.0f)); // 35: the diamond's reach
    EXPECT_EQ (at (50, 50), juce::Colours::white);
    EXPECT_EQ (at (50 - half + 4, 50), juce::Colours::white);
    EXPECT_EQ (at (50, 50 + half - 4), juce::Colours::white);
    EXPECT_EQ (at (27, 27), juce::Colours::black); // a corner of the unturned square
    EXPECT_EQ (at (73, 73), juce::Colours::black);

    // A turned scissor intersected with an upright one: the left half of the diamond.
    drawAndWait ([turn] (kvb::VectorGraphics& vg)
    {
        vg.transform (turn);
        vg.scissor (25.0f, 25.0f, 50.0f, 50.0f);
        vg.transform (turn.inverted());
        vg.intersectScissor (0.0f, 0.0f, 50.0f, 100.0f);
        fillAll (vg, juce::Colours::white);
    });
    EXPECT_EQ (at (40, 50), juce::Colours::white);
    EXPECT_EQ (at (60, 50), juce::Colours::black);
    EXPECT_EQ (at (27, 27), juce::Colours::black);

    // resetScissor lifts it again.
    drawAndWait ([] (kvb::VectorGraphics& vg)
    {
        vg.scissor (0.0f, 0.0f, 10.0f, 10.0f);
        vg.resetScissor();
        fillAll (vg, juce::Colours::white);
    });
    EXPECT_EQ (at (90, 90), juce::Colours::white);
}

TEST_F (VectorDrawing, CurvesBulgeLikeTheirControlPointsAndStrokesScaleWithTheTransform)
{
    // A quadratic and a cubic edge that bulge out to the right of the straight line x = 50.
    struct Case
    {
        const char* name;
        std::function<void (kvb::VectorGraphics&)> edge; // from (50, 0) to (50, 100)
    };
    const Case cases[] = {
        { "quadratic", [] (kvb::VectorGraphics& vg) { vg.quadTo (130.0f, 50.0f, 50.0f, 100.0f); } },
        { "cubic", [] (kvb::VectorGraphics& vg) { vg.bezierTo (110.0f, 0.0f, 110.0f, 100.0f, 50.0f, 100.0f); } },
    };

    for (const auto& c : cases)
    {
        drawAndWait ([&] (kvb::VectorGraphics& vg)
        {
            vg.beginPath();
            vg.moveTo (0.0f, 0.0f);
            vg.lineTo (50.0f, 0.0f);
            c.edge (vg);
            vg.lineTo (0.0f, 100.0f);
            vg.closePath();
            vg.fillColour (juce::Colours::white);
            vg.fill();
        });
        // At mid-height the quadratic reaches x = 90 and the cubic x = 95; near the ends both
        // stay close to x = 50 (at y = 3 the quadratic is at 55, the cubic at 67).
        EXPECT_EQ (at (85, 50), juce::Colours::white) << c.name;
        EXPECT_EQ (at (97, 50), juce::Colours::black) << c.name;
        EXPECT_EQ (at (75, 3), juce::Colours::black) << c.name;
        EXPECT_EQ (at (25, 50), juce::Colours::white) << c.name;
    }

    // A stroke of width 2 under a scale of 4 is 8 pixels wide.
    drawAndWait ([] (kvb::VectorGraphics& vg)
    {
        vg.scale (4.0f, 4.0f);
        vg.beginPath();
        vg.moveTo (0.0f, 12.5f);
        vg.lineTo (25.0f, 12.5f);
        vg.strokeColour (juce::Colours::white);
        vg.strokeWidth (2.0f);
        vg.stroke();
    });
    EXPECT_EQ (at (50, 50), juce::Colours::white);
    EXPECT_EQ (at (50, 47), juce::Colours::white);
    EXPECT_EQ (at (50, 52), juce::Colours::white);
    EXPECT_EQ (at (50, 44), juce::Colours::black);
    EXPECT_EQ (at (50, 56), juce::Colours::black);
}

TEST_F (VectorDrawing, ScaledImageTextureIsMadeOncePerSizeAndFreedWithItsOwner)
{
    // Left half red, right half blue.
    juce::Image source (juce::Image::ARGB, 64, 32, true);
    {
        juce::Graphics g (source);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 32, 32);
        g.setColour (juce::Colours::blue);
        g.fillRect (32, 0, 32, 32);
    }

    auto texture = std::make_shared<cmn::ScaledImageTexture> (source);
    std::atomic<int> id { -1 }, images { -1 };
    std::atomic<float> alpha { 1.0f };
    std::atomic<int> width { 80 };
    auto draw = [&] (kvb::VectorGraphics& vg)
    {
        texture->draw (vg, { 0.0f, 0.0f, (float) width.load(), 40.0f }, alpha.load());
        id = texture->getTextureId();
        images = vg.getNumImages();
    };

    drawAndWait (draw);
    const auto first = id.load();
    EXPECT_GT (first, 0);
    EXPECT_EQ (images.load(), 1);
    EXPECT_TRUE (near (at (10, 20), juce::Colours::red)) << at (10, 20).toDisplayString (true);
    EXPECT_TRUE (near (at (70, 20), juce::Colours::blue)) << at (70, 20).toDisplayString (true);
    EXPECT_EQ (at (50, 60), juce::Colours::black); // below the drawn area
    EXPECT_EQ (at (90, 20), juce::Colours::black); // right of it

    // The same size again draws the texture it has; half alpha over black halves the colour.
    alpha = 0.5f;
    drawAndWait (draw);
    EXPECT_EQ (id.load(), first);
    EXPECT_TRUE (near (at (10, 20), juce::Colour (0xff800000))) << at (10, 20).toDisplayString (true);

    // A new size makes a new texture and frees the old one.
    alpha = 1.0f;
    width = 40;
    drawAndWait (draw);
    EXPECT_NE (id.load(), first);
    EXPECT_EQ (images.load(), 1);
    EXPECT_TRUE (near (at (35, 20), juce::Colours::blue)) << at (35, 20).toDisplayString (true);
    EXPECT_EQ (at (50, 20), juce::Colours::black);

    // Its owner frees it on the OpenGL thread when the renderer is detached.
    std::atomic<int> left { -1 };
    renderer->onDetached = [&] (kvb::VectorGraphics& vg)
    {
        texture->deleteTexture (vg);
        left = vg.getNumImages();
    };
    const kztest::Awaited freed ([&] { return left.load() >= 0; });
    renderer->setVisible (false);
    ASSERT_TRUE (freed.runMessageLoopUntilTrue());
    EXPECT_EQ (left.load(), 0);
    EXPECT_EQ (texture->getTextureId(), -1);
}
