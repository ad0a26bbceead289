/*
 * Checks how SVG drawables are made from text and from numbered resources, and how they are
 * recoloured, faded and scaled. Most checks draw onto a transparent canvas and read single pixels
 * back, so they test what is seen rather than how the drawable is built.
 */
#include <gtest/gtest.h>

#include "ui/look/Drawables.h"

namespace
{
juce::Image render (const juce::Drawable& drawable, int size, const juce::AffineTransform& transform = {})
{
    juce::Image canvas (juce::Image::ARGB, size, size, true);
    juce::Graphics g (canvas);
    drawable.draw (g, 1.0f, transform);
    return canvas;
}

const juce::String svgText = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                             "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#000000\"/></svg>";
} // namespace

TEST (Drawables, SvgTextDecoding)
{
    EXPECT_NE (cmn::createDrawableFromSvg (svgText.toRawUTF8(), svgText.getNumBytesAsUTF8()), nullptr);

    // UTF-16 with a byte-order mark.
    juce::MemoryOutputStream utf16;
    // JUCE writes shorts in little-endian order, so the mark becomes the bytes FF FE. The text is
    // plain ASCII, so each character fits in one 16-bit unit.
    utf16.writeShort ((short) 0xfeff);
    for (auto p = svgText.getCharPointer(); ! p.isEmpty(); ++p)
        utf16.writeShort ((short) *p);
    EXPECT_NE (cmn::createDrawableFromSvg (utf16.getData(), utf16.getDataSize()), nullptr);

    // Well-formed XML with a different root element must be refused, just like text that is not
    // XML at all.
    const juce::String notSvg = "<html><body/></html>";
    EXPECT_EQ (cmn::createDrawableFromSvg (notSvg.toRawUTF8(), notSvg.getNumBytesAsUTF8()), nullptr);
    EXPECT_EQ (cmn::createDrawableFromSvg ("garbage", 7), nullptr);
    EXPECT_EQ (cmn::createDrawableFromResource (5), nullptr) << "a PNG is not SVG";
    EXPECT_EQ (cmn::createDrawableFromResource (13), nullptr);
}

TEST (Drawables, ButtonRecolouredPerState)
{
    auto button = cmn::createDrawableButton (64012, juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                             juce::Colours::grey, juce::Colours::yellow);
    ASSERT_NE (button, nullptr);

    // These three pointers are taken while the button is toggled off, since getNormalImage()
    // returns the on image once it is toggled on.
    std::vector<std::pair<const juce::Drawable*, juce::Colour>> states = {
        { button->getNormalImage(), juce::Colours::red }, { button->getOverImage(), juce::Colours::green },
        { button->getDownImage(), juce::Colours::blue } };
    button->setToggleState (true, juce::dontSendNotification);
    states.push_back ({ button->getNormalImage(), juce::Colours::yellow }); // toggled on: the on image
    // Toggled off again first, because a disabled button that is toggled on would look for its
    // separate disabled-on image.
    button->setToggleState (false, juce::dontSendNotification);
    button->setEnabled (false); // the button shows the disabled image as its child
    states.push_back ({ dynamic_cast<juce::Drawable*> (button->getChildComponent (0)), juce::Colours::grey });

    for (const auto& [image, colour] : states)
    {
        ASSERT_NE (image, nullptr);
        // The close cross passes through the centre of the 512 x 512 artwork.
        const auto centre = render (*image, 128, juce::AffineTransform::scale (0.25f)).getPixelAt (64, 64);
        EXPECT_EQ (centre, colour);
    }

    auto missing = cmn::createDrawableButton (13, juce::Colours::red, juce::Colours::red, juce::Colours::red,
                                              juce::Colours::red, juce::Colours::red);
    // Artwork that cannot be loaded still gives a button, only one without images, so callers get
    // no null button in this case.
    ASSERT_NE (missing, nullptr);
    EXPECT_EQ (missing->getNormalImage(), nullptr);
}

TEST (Drawables, OpacityAndScale)
{
    auto opaque = cmn::createDrawableWithOpacity (64008, 1.0f);
    auto half = cmn::createDrawableWithOpacity (64008, 0.5f);
    ASSERT_NE (opaque, nullptr);
    ASSERT_NE (half, nullptr);

    // (256, 28) lies on the logo's outer ring only.
    const auto small = juce::AffineTransform::scale (0.5f);
    // At half scale (256, 28) lands on (128, 14). Half opacity gives 0.5 * 255 = 127.5 there,
    // hence 128 with a small tolerance.
    EXPECT_EQ (render (*opaque, 256, small).getPixelAt (128, 14).getAlpha(), 255);
    EXPECT_NEAR (render (*half, 256, small).getPixelAt (128, 14).getAlpha(), 128, 2);

    auto scaled = cmn::createScaledDrawableFromResource (0.25f);
    ASSERT_NE (scaled, nullptr);
    // No transform is passed, so the scale has to be part of the drawable itself: 512 * 0.25 = 128
    // pixels, with (64, 64) at the centre and (200, 200) outside.
    const auto image = render (*scaled, 256);
    EXPECT_EQ (image.getPixelAt (64, 64).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (200, 200).getAlpha(), 0) << "drawn at a quarter of 512";
}
