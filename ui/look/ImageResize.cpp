/*
 * Resizes images by handing raw pixel rows to a Lanczos resampler, keeping the source's pixel
 * format. When both bitmaps are tightly packed the filter works directly on their memory;
 * otherwise the pixels are gathered into packed buffers, filtered there and spread out again. A
 * small cache function wraps this for callers that ask for the same size repeatedly. Unusable
 * input gives an invalid image.
 */
#include "ui/look/ImageResize.h"

#include "platform/LanczosResampler.h"

#include <cstring>
#include <vector>

namespace cmn
{
namespace
{
    /** Copies one row of pixels between layouts whose pixels may lie further apart than their size. */
    void copyRow (std::uint8_t* to, const std::uint8_t* from, int width, int bytesPerPixel, int toStride, int fromStride)
    {
        // With both sides packed the row is one block: 100 RGB pixels are a single copy of 300
        // bytes.
        if (toStride == bytesPerPixel && fromStride == bytesPerPixel)
        {
            std::memcpy (to, from, (size_t) width * (size_t) bytesPerPixel);
            return;
        }
        // Padding bytes are neither read nor written. For RGB stored 4 bytes apart, pixel 5 starts
        // at byte 20 and 3 bytes are copied.
        for (int x = 0; x < width; ++x)
            std::memcpy (to + (size_t) x * (size_t) toStride, from + (size_t) x * (size_t) fromStride, (size_t) bytesPerPixel);
    }
}

juce::Image resizeImageHighQuality (const juce::Image& image, int width, int height)
{
    if (! image.isValid() || width < 1 || height < 1)
        return {};

    const auto format = image.getFormat();
    const int bytesPerPixel = format == juce::Image::ARGB ? 4
                            : format == juce::Image::RGB ? 3
                            : format == juce::Image::SingleChannel ? 1 : 0;

    // A format without a known pixel size cannot be filtered bytewise.
    if (bytesPerPixel == 0)
        return {};

    const auto srcWidth = image.getWidth();
    const auto srcHeight = image.getHeight();
    // ARGB pixels are premultiplied: colour must stay at or below alpha.
    const auto alphaIndex = format == juce::Image::ARGB ? (int) juce::PixelARGB::indexA : -1;

    juce::Image result (format, width, height, false); // every pixel is written below
    const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    // Packed pixels are filtered where they lie; the copies are only for other layouts.
    if (in.pixelStride == bytesPerPixel && out.pixelStride == bytesPerPixel)
    {
        // Line strides are passed along because rows may end in padding even when the pixels
        // within them are packed.
        kvb::LanczosResampler::resample (in.getLinePointer (0), srcWidth, srcHeight, in.lineStride,
                                         out.getLinePointer (0), width, height, out.lineStride,
                                         bytesPerPixel, alphaIndex);
        return result;
    }

    // Each factor is widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, more than an
    // int can hold.
    std::vector<std::uint8_t> src ((size_t) srcWidth * (size_t) srcHeight * (size_t) bytesPerPixel);
    std::vector<std::uint8_t> dst ((size_t) width * (size_t) height * (size_t) bytesPerPixel);

    for (int y = 0; y < srcHeight; ++y)
        copyRow (src.data() + (size_t) y * (size_t) srcWidth * (size_t) bytesPerPixel, in.getLinePointer (y),
                 srcWidth, bytesPerPixel, bytesPerPixel, in.pixelStride);

    // This overload takes no strides, so both buffers must hold their rows without gaps.
    kvb::LanczosResampler::resample (src.data(), srcWidth, srcHeight, dst.data(), width, height, bytesPerPixel, alphaIndex);

    for (int y = 0; y < height; ++y)
        copyRow (out.getLinePointer (y), dst.data() + (size_t) y * (size_t) width * (size_t) bytesPerPixel,
                 width, bytesPerPixel, out.pixelStride, bytesPerPixel);

    return result;
}
// Only the size is compared, not the source. A caller that changes the source but keeps the size
// must clear the cache first, or it gets the old picture. The returned reference is the cache
// itself, so it changes with the next call that refills it.
const juce::Image& resizedCopyCached (const juce::Image& source, juce::Image& cache, int width, int height)
{
    // Clearing leaves a 0 x 0 image, so the next usable request does not match and is resized
    // afresh.
    if (! source.isValid() || width < 1 || height < 1)
        cache = {};
    else if (cache.getWidth() != width || cache.getHeight() != height)
        cache = resizeImageHighQuality (source, width, height);
    return cache;
}
} // namespace cmn
