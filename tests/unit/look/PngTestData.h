#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

// Builds PNG files byte by byte, so the frame-size reader and the strip cache can be fed
// exactly the chunk layouts they must handle.
namespace kztest
{
inline std::uint32_t pngCrc (const std::uint8_t* data, size_t size, std::uint32_t crc = 0xffffffffu)
{
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

struct PngChunk
{
    std::string type;
    std::vector<std::uint8_t> data;
};

inline void appendChunk (std::vector<std::uint8_t>& out, const PngChunk& chunk)
{
    const auto n = (std::uint32_t) chunk.data.size();
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((std::uint8_t) (n >> shift));
    const auto start = out.size();
    out.insert (out.end(), chunk.type.begin(), chunk.type.end());
    out.insert (out.end(), chunk.data.begin(), chunk.data.end());
    const auto crc = pngCrc (out.data() + start, out.size() - start) ^ 0xffffffffu;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((std::uint8_t) (crc >> shift));
}

/** A tEXt chunk with the given keyword and text. */
inline PngChunk textChunk (const std::string& keyword, const std::string& text = {})
{
    PngChunk c { "tEXt", {} };
    c.data.assign (keyword.begin(), keyword.end());
    c.data.push_back (0);
    c.data.insert (c.data.end(), text.begin(), text.end());
    return c;
}

/** The chunks of a real PNG of the image (as the framework writes it). */
inline std::vector<PngChunk> chunksOf (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    const auto* p = static_cast<const std::uint8_t*> (stream.getData());
    const auto size = stream.getDataSize();
    std::vector<PngChunk> chunks;

    for (size_t pos = 8; pos + 12 <= size;)
    {
        const auto n = ((size_t) p[pos] << 24) | ((size_t) p[pos + 1] << 16) | ((size_t) p[pos + 2] << 8) | p[pos + 3];
        PngChunk c { std::string (reinterpret_cast<const char*> (p + pos + 4), 4), {} };
        c.data.assign (p + pos + 8, p + pos + 8 + n);
        chunks.push_back (std::move (c));
        pos += n + 12;
    }
    return chunks;
}

/** A PNG of the image with extra chunks placed right after IHDR (before) and after IDAT (after). */
inline std::vector<std::uint8_t> pngWithChunks (const juce::Image& image, const std::vector<PngChunk>& before,
                                                const std::vector<PngChunk>& after = {})
{
    std::vector<std::uint8_t> out { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    for (const auto& chunk : chunksOf (image))
    {
        if (chunk.type == "IEND")
            for (const auto& extra : after)
                appendChunk (out, extra);
        appendChunk (out, chunk);
        if (chunk.type == "IHDR")
            for (const auto& extra : before)
                appendChunk (out, extra);
    }
    return out;
}

inline juce::Image solidImage (int w, int h, juce::Colour colour = juce::Colours::orange)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace kztest
