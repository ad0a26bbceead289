/*
 * Draws an image through the vector-graphics context from a texture resampled to the rounded size
 * of the drawn area. The texture is built inside draw, on the first call with a non-zero size and
 * again when the size changes; calls at an unchanged size go straight to the fill. Deleting needs
 * the context as well, so the destructor can only assert that the texture is already gone.
 */
#include "ui/editor/ScaledImageTexture.h"
#include "platform/VectorGraphics.h"
#include "ui/look/ImageResize.h"

namespace cmn
{
ScaledImageTexture::ScaledImageTexture (juce::Image image) : source (std::move (image))
{
}

ScaledImageTexture::~ScaledImageTexture()
{
    // The vector-graphics context owns the image; the owner frees it on the OpenGL thread.
    jassert (textureId < 0);
}

void ScaledImageTexture::draw (kvb::VectorGraphics& vg, juce::Rectangle<float> area, float alpha)
{
    const auto width = juce::roundToInt (area.getWidth());
    const auto height = juce::roundToInt (area.getHeight());

    if (width != cachedWidth || height != cachedHeight)
    {
        cachedWidth = width;
        cachedHeight = height;
        // The conversion guarantees four bytes per pixel; a source without alpha could otherwise
        // have no fourth byte for the copy loop to read.
        cached = resizeImageHighQuality (source, width, height).convertedToFormat (juce::Image::ARGB);
        if (! cached.isValid())
            return;

        deleteTexture (vg);

        // The vector layer takes packed R, G, B, A rows; the framework keeps B, G, R, A.
        std::vector<juce::uint8> rgba ((size_t) width * (size_t) height * 4);
        const juce::Image::BitmapData pixels (cached, juce::Image::BitmapData::readOnly);
        auto* out = rgba.data();
        for (int y = 0; y < height; ++y)
        {
            const auto* p = pixels.getLinePointer (y);
            for (int x = 0; x < width; ++x, p += pixels.pixelStride, out += 4)
            {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = p[3];
            }
        }

        textureId = vg.createImageRGBA (width, height, rgba.data());
        // An id of zero or below counts as a failed upload and becomes -1, which the test below
        // turns into drawing nothing.
        if (textureId <= 0)
            textureId = -1;
    }

    if (textureId < 0)
        return;

    vg.beginPath();
    vg.rect (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    vg.fillPaint (vg.imagePattern (0.0f, 0.0f, (float) cachedWidth, (float) cachedHeight, 0.0f, textureId, alpha));
    vg.fill();
}

void ScaledImageTexture::deleteTexture (kvb::VectorGraphics& vg)
{
    if (textureId >= 0)
        vg.deleteImage (textureId);
    textureId = -1;
}
} // namespace cmn
