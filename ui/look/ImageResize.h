#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** The image resampled to exactly width x height with the high-quality (Lanczos-3) resampler,
    in the same pixel format; a null image for a format other than ARGB, RGB or single-channel,
    or for a null source or a size below 1. */
juce::Image resizeImageHighQuality (const juce::Image& image, int width, int height);

/** The copy of the image at exactly width x height kept in cache, resized again only when the
    size differs from the cached one; a null image for a null source or a size below 1. */
const juce::Image& resizedCopyCached (const juce::Image& source, juce::Image& cache, int width, int height);
} // namespace cmn
