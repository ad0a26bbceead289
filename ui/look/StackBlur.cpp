/*
 * Blurs an 8-bit mask in two passes: blurLine() handles each row through a scratch line, then
 * blurColumns() reads that result and blurs downwards. Both slide a weighted total along by adding
 * and subtracting two running sums, so the cost per pixel does not grow with the radius.
 */
#include "ui/look/StackBlur.h"

#include <vector>

namespace cmn
{
namespace
{
/** Blurs one line of n pixels, `step` bytes apart, using running sums (exact integers). */
void blurLine (std::uint8_t* pixels, int n, int step, int r, std::vector<std::uint8_t>& line)
{
    if (n < 1)
        return;

    // The blur writes back into the same pixels, so it must read from a copy; otherwise later
    // positions would average values already blurred.
    for (int i = 0; i < n; ++i)
        line[(size_t) i] = pixels[(size_t) i * (size_t) step];

    const auto at = [&line, n] (int i) { return (std::uint32_t) line[(size_t) juce::jlimit (0, n - 1, i)]; };
    // The weights add up to (r + 1) squared: for r = 2 they are 1+2+3+2+1 = 9. At r = 254 the
    // largest total is 255 * 65025, which fits 32 bits.
    const auto divisor = (std::uint32_t) ((r + 1) * (r + 1));

    // For position 0: `outgoing` holds pixels -r..0, `incoming` pixels 1..r, `total` the weighted sum.
    std::uint32_t outgoing = 0, incoming = 0, total = 0;

    for (int k = -r; k <= 0; ++k)
    {
        outgoing += at (k);
        total += at (k) * (std::uint32_t) (r + 1 + k);
    }

    for (int k = 1; k <= r; ++k)
    {
        incoming += at (k);
        total += at (k) * (std::uint32_t) (r + 1 - k);
    }

    for (int i = 0; i < n; ++i)
    {
        pixels[(size_t) i * (size_t) step] = (std::uint8_t) (total / divisor);

        const auto entering = at (i + 1 + r);
        // The total must move first, as it needs both sums of the old position. With r = 1 and
        // pixels 0, 8, 0 the totals run 8, 16, 8, and dividing by 4 gives 2, 4, 2.
        total = total - outgoing + incoming + entering;
        outgoing = outgoing - at (i - r) + at (i + 1);
        incoming = incoming + entering - at (i + 1);
    }
}

/** Blurs every column at once, a row at a time: the stack's sums are whole rows. */
void blurColumns (const juce::Image::BitmapData& data, int w, int h, int r)
{
    // A full copy is needed because rows above the current one are already overwritten but still
    // leave the window later.
    std::vector<std::uint8_t> source ((size_t) w * (size_t) h);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source[(size_t) y * (size_t) w + (size_t) x] = *data.getPixelPointer (x, y);

    const auto row = [&source, w, h] (int y) { return source.data() + (size_t) juce::jlimit (0, h - 1, y) * (size_t) w; };
    const auto divisor = (std::uint32_t) ((r + 1) * (r + 1));
    std::vector<std::uint32_t> outgoing ((size_t) w), incoming ((size_t) w), total ((size_t) w);

    for (int k = -r; k <= r; ++k)
    {
        const auto* p = row (k);
        const auto weight = (std::uint32_t) (r + 1 - std::abs (k));

        for (int x = 0; x < w; ++x)
        {
            (k <= 0 ? outgoing : incoming)[(size_t) x] += p[x];
            total[(size_t) x] += p[x] * weight;
        }
    }

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (std::uint8_t) (total[(size_t) x] / divisor);

        const auto* entering = row (y + 1 + r);
        const auto* leaving = row (y - r);
        const auto* next = row (y + 1);

        for (int x = 0; x < w; ++x)
        {
            total[(size_t) x] = total[(size_t) x] - outgoing[(size_t) x] + incoming[(size_t) x] + entering[x];
            outgoing[(size_t) x] = outgoing[(size_t) x] - leaving[x] + next[x];
            incoming[(size_t) x] = incoming[(size_t) x] + entering[x] - next[x];
        }
    }
}
} // namespace

void stackBlurSingleChannel (juce::Image& image, int radius)
{
    if (! image.isValid() || image.getFormat() != juce::Image::SingleChannel)
        return;

    const auto r = juce::jlimit (1, 254, radius);
    const auto w = image.getWidth();
    const auto h = image.getHeight();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<std::uint8_t> line ((size_t) w);

    for (int y = 0; y < h; ++y)
        blurLine (data.getLinePointer (y), w, data.pixelStride, r, line);

    blurColumns (data, w, h, r);
}
} // namespace cmn
