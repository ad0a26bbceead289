#include "platform/LanczosResampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kvb
{
namespace
{
constexpr double lobes = 3.0;
constexpr double pi = 3.14159265358979323846;

double lanczos (double x)
{
    x = std::abs (x);

    if (x < 1.0e-9)
        return 1.0;

    if (x >= lobes)
        return 0.0;

    const auto px = pi * x;
    return lobes * std::sin (px) * std::sin (px / lobes) / (px * px);
}

/** Normalised filter taps of every output position along one axis. */
struct Taps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
    int maxTaps = 0;

    Taps (int srcSize, int dstSize)
    {
        const auto scale = (double) srcSize / (double) dstSize;
        const auto stretch = std::max (1.0, scale);
        const auto support = lobes * stretch;
        maxTaps = (int) std::ceil (support * 2.0) + 1;
        first.resize ((size_t) dstSize);
        count.resize ((size_t) dstSize);
        weights.assign ((size_t) dstSize * (size_t) maxTaps, 0.0f);

        for (int i = 0; i < dstSize; ++i)
        {
            const auto centre = (i + 0.5) * scale - 0.5;
            const auto lo = std::max (0, (int) std::ceil (centre - support));
            const auto hi = std::min (srcSize - 1, (int) std::floor (centre + support));
            auto* w = weights.data() + (size_t) i * (size_t) maxTaps;
            double sum = 0.0;
            int n = 0;

            for (int j = lo; j <= hi && n < maxTaps; ++j, ++n)
            {
                w[n] = (float) lanczos ((j - centre) / stretch);
                sum += w[n];
            }

            if (n == 0) // a source narrower than the kernel's reach: take the nearest pixel
            {
                first[(size_t) i] = std::clamp ((int) std::lround (centre), 0, srcSize - 1);
                count[(size_t) i] = 1;
                w[0] = 1.0f;
                continue;
            }

            for (int k = 0; k < n; ++k)
                w[k] = (float) (w[k] / sum);

            first[(size_t) i] = lo;
            count[(size_t) i] = n;
        }
    }
};

/** One row through the horizontal filter; the channel count is a constant for the common
    layouts, so the taps' sums stay in registers. */
template <int fixedChannels>
void filterRow (const float* in, float* out, const Taps& taps, int dstWidth, int runtimeChannels)
{
    const auto channels = fixedChannels > 0 ? fixedChannels : runtimeChannels;

    for (int x = 0; x < dstWidth; ++x)
    {
        const auto* w = taps.weights.data() + (size_t) x * (size_t) taps.maxTaps;
        const auto* p = in + (size_t) taps.first[(size_t) x] * (size_t) channels;
        const auto n = taps.count[(size_t) x];
        auto* o = out + (size_t) x * (size_t) channels;

        if constexpr (fixedChannels > 0)
        {
            float sum[static_cast<size_t> (fixedChannels)] = {};
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < fixedChannels; ++c)
                    sum[c] += w[k] * p[k * fixedChannels + c];
            for (int c = 0; c < fixedChannels; ++c)
                o[c] = sum[c];
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                float sum = 0.0f;
                for (int k = 0; k < n; ++k)
                    sum += w[k] * p[(size_t) k * (size_t) channels + (size_t) c];
                o[c] = sum;
            }
        }
    }
}

/** A filtered value as a byte: rounded half away from zero (as lround does), kept in 0..limit. */
inline std::uint8_t toByte (float v, int limit) noexcept
{
    if (! (v > 0.0f))
        return 0;
    const auto rounded = (int) ((double) v + 0.5);
    return (std::uint8_t) std::min (rounded, limit);
}
} // namespace

void LanczosResampler::resample (const std::uint8_t* src, int srcWidth, int srcHeight,
                                 std::uint8_t* dst, int dstWidth, int dstHeight,
                                 int channels, int alphaIndex)
{
    resample (src, srcWidth, srcHeight, (std::ptrdiff_t) srcWidth * channels,
              dst, dstWidth, dstHeight, (std::ptrdiff_t) dstWidth * channels, channels, alphaIndex);
}

void LanczosResampler::resample (const std::uint8_t* src, int srcWidth, int srcHeight, std::ptrdiff_t srcRowBytes,
                                 std::uint8_t* dst, int dstWidth, int dstHeight, std::ptrdiff_t dstRowBytes,
                                 int channels, int alphaIndex)
{
    if (src == nullptr || dst == nullptr || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 || channels < 1
        || srcRowBytes < (std::ptrdiff_t) srcWidth * channels || dstRowBytes < (std::ptrdiff_t) dstWidth * channels)
        return;

    const Taps horizontal (srcWidth, dstWidth);
    const Taps vertical (srcHeight, dstHeight);
    const auto srcRowLength = (size_t) srcWidth * (size_t) channels;
    const auto rowLength = (size_t) dstWidth * (size_t) channels;

    // Horizontally filtered source rows are kept in a ring only as deep as one output row's
    // taps: the taps of successive output rows move down the source, so each source row is
    // filtered once, and no buffer the size of the whole image is allocated and touched (on a
    // first editor opening, fresh pages cost more than the filtering).
    const auto ringRows = (size_t) vertical.maxTaps;
    std::vector<float> ring (ringRows * rowLength);
    std::vector<int> rowInSlot (ringRows, -1);
    std::vector<float> sourceRow (srcRowLength);

    const auto filteredRow = [&] (int y) -> const float*
    {
        const auto slot = (size_t) y % ringRows;
        auto* out = ring.data() + slot * rowLength;

        if (rowInSlot[slot] != y)
        {
            // Each source byte is converted once, not once per tap that reads it.
            const auto* in = src + (std::ptrdiff_t) y * srcRowBytes;
            for (size_t i = 0; i < srcRowLength; ++i)
                sourceRow[i] = (float) in[i];

            switch (channels)
            {
                case 1:  filterRow<1> (sourceRow.data(), out, horizontal, dstWidth, channels); break;
                case 3:  filterRow<3> (sourceRow.data(), out, horizontal, dstWidth, channels); break;
                case 4:  filterRow<4> (sourceRow.data(), out, horizontal, dstWidth, channels); break;
                default: filterRow<0> (sourceRow.data(), out, horizontal, dstWidth, channels); break;
            }
            rowInSlot[slot] = y;
        }

        return out;
    };

    std::vector<float> column (rowLength);

    for (int y = 0; y < dstHeight; ++y)
    {
        std::fill (column.begin(), column.end(), 0.0f);
        const auto* w = vertical.weights.data() + (size_t) y * (size_t) vertical.maxTaps;

        for (int k = 0; k < vertical.count[(size_t) y]; ++k)
        {
            const auto* row = filteredRow (vertical.first[(size_t) y] + k);
            const auto wk = w[k];

            for (size_t i = 0; i < rowLength; ++i)
                column[i] += wk * row[i];
        }

        auto* out = dst + (std::ptrdiff_t) y * dstRowBytes;

        for (int x = 0; x < dstWidth; ++x)
        {
            auto* px = out + (size_t) x * (size_t) channels;
            const auto* v = column.data() + (size_t) x * (size_t) channels;
            const auto alpha = alphaIndex >= 0 ? (int) toByte (v[alphaIndex], 255) : 255;

            for (int c = 0; c < channels; ++c)
                px[c] = toByte (v[c], (alphaIndex >= 0 && c != alphaIndex) ? alpha : 255);
        }
    }
}
} // namespace kvb
