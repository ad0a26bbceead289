#pragma once

#include <cstddef>
#include <cstdint>

namespace kvb
{
/** A separable Lanczos-3 resampler for packed 8-bit images (rows of width x channels bytes).
    The kernel widens with the reduction factor, so large down-scales average every source
    pixel instead of skipping them. Channels are filtered independently. */
struct LanczosResampler
{
    /** Resamples src (srcWidth x srcHeight) into dst (dstWidth x dstHeight); both packed, with
        `channels` bytes per pixel. When premultipliedAlphaIndex is 0 or more, that channel is
        alpha and the others are kept at or below it. Sizes below 1 do nothing. */
    static void resample (const std::uint8_t* src, int srcWidth, int srcHeight,
                          std::uint8_t* dst, int dstWidth, int dstHeight,
                          int channels, int premultipliedAlphaIndex = -1);

    /** The same for rows that lie srcRowBytes and dstRowBytes apart (at least width x channels),
        such as the lines of an image that pads them. */
    static void resample (const std::uint8_t* src, int srcWidth, int srcHeight, std::ptrdiff_t srcRowBytes,
                          std::uint8_t* dst, int dstWidth, int dstHeight, std::ptrdiff_t dstRowBytes,
                          int channels, int premultipliedAlphaIndex = -1);
};
} // namespace kvb
