/*
 * Checks images that hold several frames of a control, from the frame size stored in PNG text
 * chunks up to a whole panel drawn with them. A strip divides its image by that frame size, a
 * cache shares the decoded image between users of the same id, and a ControlImageStrip adds a
 * position relative to a panel and draws one frame. Cache entries are shared by the whole process,
 * so the tests have to give back what they take, or later checks on the same id would fail.
 */
#include <gtest/gtest.h>

#include "PngTestData.h"
#include "ui/look/BinResManager.h"
#include "ui/look/ControlImageStrip.h"

using namespace kztest;

TEST (ReadPngFrameSize, ChunkLayouts)
{
    const auto image = solidImage (4, 4);
    // The same kind of keys placed behind the image data, where they must not be found.
    const auto withAfterData = pngWithChunks (image, {}, { textChunk ("frame_w=10"), textChunk ("frame_h=20") });

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width, height;
    };

    auto truncated = pngWithChunks (image, { textChunk ("frame_w=64"), textChunk ("frame_h=32") });
    // The sum is the 8-byte signature, the header chunk and the first text chunk, each with 12
    // bytes for length, type and checksum. The 9 bytes left of the second chunk hold its length,
    // its type and one byte of data, so the width is known and the height is not.
    truncated.resize (8 + (12 + 13) + (12 + 11) + 9); // cut inside the second text chunk

    // The number has to be part of the keyword: as the chunk's text, as in the fourth case, it is
    // ignored. A width of 0 reads as -1, whereas -5 reads as 5 because the sign is passed over.
    const Case cases[] = {
        { "both keys", pngWithChunks (image, { textChunk ("frame_w=82"), textChunk ("frame_h=117") }), 82, 117 },
        { "height first", pngWithChunks (image, { textChunk ("frame_h=7"), textChunk ("frame_w=3") }), 3, 7 },
        { "one key", pngWithChunks (image, { textChunk ("frame_w=64") }), 64, -1 },
        { "numbers in the text field", pngWithChunks (image, { textChunk ("frame_w", "140"), textChunk ("frame_h", "140") }), -1, -1 },
        { "zero and negative count as missing", pngWithChunks (image, { textChunk ("frame_w=0"), textChunk ("frame_h=-5") }), -1, 5 },
        { "other text chunks", pngWithChunks (image, { textChunk ("Software", "juce"), textChunk ("frame_h=9") }), -1, 9 },
        { "chunks after the image data", withAfterData, -1, -1 },
        { "truncated", truncated, 64, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Started at 0 so that a missing key shows as a written -1 and not as a value left
        // untouched.
        int w = 0, h = 0;
        cmn::readPngFrameSize (c.bytes.data(), (int) c.bytes.size(), w, h);
        EXPECT_EQ (w, c.width);
        EXPECT_EQ (h, c.height);
    }

    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (image, jpeg);
    int w = 0, h = 0;
    cmn::readPngFrameSize (jpeg.getData(), (int) jpeg.getDataSize(), w, h);
    EXPECT_EQ (w, -1);
    EXPECT_EQ (h, -1);
    cmn::readPngFrameSize (nullptr, 100, w, h);
    EXPECT_EQ (w, -1);
    // Two bytes after the signature are too few for a chunk's length and type, so reading has to
    // stop before them.
    const std::uint8_t signatureOnly[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0 };
    cmn::readPngFrameSize (signatureOnly, (int) sizeof (signatureOnly), w, h);
    EXPECT_EQ (h, -1);
}

TEST (ImageStrip, FrameCounts)
{
    struct Case
    {
        const char* name;
        int id, width, height;
        std::vector<PngChunk> chunks;
        int frames, frameWidth, frameHeight;
    };

    // Frames come from dividing the image by the frame: 300 / 100 = 3 in a row, 234 / 117 = 2 in a
    // column. A missing size becomes the full image size, so the 64 x 8128 column with only a
    // width is one tall frame, not 127 square ones. Each case has its own id, since the cache
    // could otherwise hand out the image of an earlier case.
    const Case cases[] = {
        { "row strip", 9001, 300, 100, { textChunk ("frame_w=100"), textChunk ("frame_h=100") }, 3, 100, 100 },
        { "column strip", 9002, 82, 234, { textChunk ("frame_w=82"), textChunk ("frame_h=117") }, 2, 82, 117 },
        { "no keys: one frame", 9003, 40, 30, { textChunk ("Title", "x") }, 1, 40, 30 },
        { "width only on a column", 9004, 64, 8128, { textChunk ("frame_w=64") }, 1, 64, 8128 },
        { "zero height falls back to the image", 9005, 20, 60, { textChunk ("frame_w=20"), textChunk ("frame_h=0") }, 1, 20, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto png = pngWithChunks (solidImage (c.width, c.height), c.chunks);
        const cmn::ImageStrip strip (c.id, png.data(), (int) png.size());
        EXPECT_EQ (strip.getNumFrames(), c.frames);
        EXPECT_EQ (strip.getFrameWidth(), c.frameWidth);
        EXPECT_EQ (strip.getFrameHeight(), c.frameHeight);
        // The strip is built directly and not through a ControlImageStrip, so the test has to
        // release the id itself.
        cmn::ImageStripCache::release (c.id);
    }

    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (solidImage (30, 20), jpeg);
    // A JPEG has no frame keys, so the whole picture counts as one frame.
    const cmn::ImageStrip fromJpeg (9006, jpeg.getData(), (int) jpeg.getDataSize());
    EXPECT_EQ (fromJpeg.getNumFrames(), 1);
    cmn::ImageStripCache::release (9006);

    const char notAnImage[] = "hello";
    const cmn::ImageStrip broken (9007, notAnImage, 5);
    // Data that cannot be decoded gives no frames and a null image instead of a single empty
    // frame.
    EXPECT_EQ (broken.getNumFrames(), 0);
    EXPECT_TRUE (broken.getImage().isNull());
    cmn::ImageStripCache::release (9007);
}

TEST (ImageStrip, CacheSharesOneDecodePerId)
{
    const int knob = 5;
    // The counts below are exact, so nobody else may be holding this id when the test starts.
    ASSERT_FALSE (cmn::ImageStripCache::contains (knob));

    const juce::Image* first = nullptr;
    {
        // Held by pointers so that one holder can be dropped while the others live on.
        auto a = std::make_unique<cmn::ControlImageStrip> (knob);
        auto b = std::make_unique<cmn::ControlImageStrip> (knob);
        auto c = std::make_unique<cmn::ControlImageStrip> (knob);
        EXPECT_TRUE (cmn::ImageStripCache::contains (knob));
        EXPECT_EQ (cmn::ImageStripCache::getReferenceCount (knob), 3);
        first = &a->getCurrentStrip()->getImage();
        EXPECT_EQ (first, &c->getCurrentStrip()->getImage()) << "one shared image";
        EXPECT_EQ (a->getNumFrames(), 105);

        b.reset();
        EXPECT_EQ (cmn::ImageStripCache::getReferenceCount (knob), 2);
        EXPECT_TRUE (cmn::ImageStripCache::contains (knob));
    }

    EXPECT_FALSE (cmn::ImageStripCache::contains (knob)) << "the last holder frees the image";
    EXPECT_EQ (cmn::ImageStripCache::getReferenceCount (knob), 0);

    // After the image has been freed, a new holder has to load it again and find the same number
    // of frames.
    const cmn::ControlImageStrip again (knob);
    EXPECT_TRUE (cmn::ImageStripCache::contains (knob));
    EXPECT_EQ (again.getNumFrames(), 105);
}

TEST (ControlImageStrip, EmptyHolders)
{
    for (const int id : { -1, 8, 13 }) // negative, compressed text, unknown
    {
        SCOPED_TRACE (id);
        // An id without a usable image still gives a holder that can be queried and drawn; it
        // leaves no entry in the cache and no mark on the canvas.
        const cmn::ControlImageStrip holder (id, 0.1, 0.2, 0.3, 0.4, { 0, 0, 10, 10 });
        EXPECT_EQ (holder.getNumFrames(), 0);
        EXPECT_EQ (holder.getCurrentStrip(), nullptr);
        EXPECT_FALSE (cmn::ImageStripCache::contains (id));

        juce::Image canvas (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (canvas);
        holder.drawFrame (g, 0, canvas.getBounds());
        EXPECT_EQ (canvas.getPixelAt (10, 10).getAlpha(), 0);
    }
}

TEST (ControlImageStrip, DrawsTheChosenFrameFitted)
{
    // The LED strip: frame 0 dark, frame 1 lit, drawn at twice the size.
    const cmn::ControlImageStrip led (3, 0.0, 0.0, 1.0, 1.0, { 0, 0, 51, 51 });
    ASSERT_EQ (led.getNumFrames(), 2);

    // The 51 x 51 frame is fitted into 102 x 102, so pixel (51, 51) is its centre. Only the lit
    // frame may be strongly red there, which would catch an offset that always picks the same
    // frame.
    for (const int frame : { 0, 1 })
    {
        juce::Image canvas (juce::Image::ARGB, 102, 102, true);
        {
            juce::Graphics g (canvas);
            led.drawFrame (g, frame, canvas.getBounds());
        }
        const auto centre = canvas.getPixelAt (51, 51);
        EXPECT_EQ (centre.getRed() > 200, frame == 1) << frame;
    }

    const cmn::ControlImageStrip knob (5, 0.107143, 0.10582, 0.225275, 0.216931, { 0, 0, 140, 140 });
    // The rectangle grows outwards to whole pixels. Horizontally 0.107143 * 364 is just over 39
    // and the right edge just over 121, which becomes 122, so the width is 83 and not 82. Rounding
    // to the nearest pixel would break this.
    EXPECT_EQ (knob.getBoundsInPanel (364, 378), juce::Rectangle<int> (39, 39, 83, 83));

    // Fitted into a wide area: centred, aspect kept, nothing drawn at the sides.
    juce::Image canvas (juce::Image::ARGB, 300, 140, true);
    {
        juce::Graphics g (canvas);
        // Frame 104 is the last of 105. Its square takes the middle 140 pixels, from x = 80 to
        // 220, so both side pixels stay transparent.
        knob.drawFrame (g, 104, canvas.getBounds());
        knob.drawFrame (g, 105, canvas.getBounds()); // past the end: nothing
    }
    EXPECT_EQ (canvas.getPixelAt (5, 70).getAlpha(), 0);
    EXPECT_EQ (canvas.getPixelAt (295, 70).getAlpha(), 0);
    EXPECT_EQ (canvas.getPixelAt (150, 70).getAlpha(), 255);
}

TEST (ControlImageStrip, PedalFaceWithItsControls)
{
    // The compact panel as the editor lays it out: rack background, pedal face at 0.544, and the
    // knobs, footswitch and LED placed by their relative rectangles.
    const auto background = cmn::BinResManager::loadImage (6);
    const auto face = cmn::BinResManager::loadImage (11);
    ASSERT_TRUE (background.isValid() && face.isValid());

    juce::Image panel (juce::Image::ARGB, 869, 478, true);
    juce::Graphics g (panel);
    g.fillAll (juce::Colour (0xff1e1f22));
    // The background ends at 448, so the lowest 30 rows keep the plain fill.
    g.drawImage (background, { 0.0f, 0.0f, 869.0f, 448.0f });

    const juce::Rectangle<int> faceArea (253, 29, 364, 378);
    g.drawImage (face, faceArea.toFloat());

    // The position and size are fractions of the pedal face, while frameArea is in pixels of the
    // strip's own frame.
    struct Control
    {
        int id;
        double x, y, w, h;
        juce::Rectangle<int> frameArea;
        int frame;
    };
    // The three knobs share one id and therefore one decoded image, but show different frames of
    // it.
    const Control controls[] = { { 5, 0.107143, 0.10582, 0.225275, 0.216931, { 0, 0, 140, 140 }, 20 },
                                 { 5, 0.39011, 0.10582, 0.225275, 0.216931, { 0, 0, 140, 140 }, 52 },
                                 { 5, 0.675824, 0.10582, 0.225275, 0.216931, { 0, 0, 140, 140 }, 90 },
                                 { 2, 0.112637, 0.589947, 0.120879, 0.214286, { 0, 0, 82, 117 }, 0 },
                                 { 3, 0.791209, 0.656085, 0.0824176, 0.0793651, { 0, 0, 51, 51 }, 1 } };

    for (const auto& c : controls)
    {
        // getBoundsInPanel() counts from the corner of the face, so the face position is added to
        // reach panel coordinates: the first knob goes from (39, 39) to (292, 68).
        const cmn::ControlImageStrip strip (c.id, c.x, c.y, c.w, c.h, c.frameArea);
        strip.drawFrame (g, c.frame, strip.getBoundsInPanel (faceArea.getWidth(), faceArea.getHeight()) + faceArea.getPosition());
    }

    // The lit LED sits at (288, 248, 31, 31) on the face.
    EXPECT_GT (panel.getPixelAt (253 + 288 + 15, 29 + 248 + 15).getRed(), 200);
    // A knob's cap is light metal.
    EXPECT_GT (panel.getPixelAt (253 + 39 + 41, 29 + 39 + 41).getBrightness(), 0.5f);

    // Writes the picture for viewing only when the variable names a folder; the checks above do
    // not depend on it.
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("KZ_PICTURE_DIR", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("pedal_panel.png"));
        // A JUCE file stream starts at the end of an existing file, and truncate() cuts at the
        // current position. Going to the start first therefore replaces an older picture; in the
        // other order its bytes would remain.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (panel, out);
    }
}
