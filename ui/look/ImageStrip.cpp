/*
 * Turns embedded PNG bytes into strips of animation frames and keeps each decoded image in a
 * process-wide map under its resource id. Constructing a strip takes the cached image or decodes
 * and stores it, then adds one to the id's count; copying a strip leaves the count alone. Each
 * counted construction is paired with one release call, and the last release drops the cache's
 * share of the image. The maps have no lock.
 */
#include "ui/look/ImageStrip.h"

#include <cstring>
#include <map>

namespace cmn
{
namespace
{
struct CacheMaps
{
    std::map<int, ImageStrip> strips;
    std::map<int, int> counts;
};

// Built on the first call, so the maps exist however early a strip is constructed.
CacheMaps& cacheMaps()
{
    static CacheMaps maps;
    return maps;
}

std::uint32_t readBigEndian32 (const unsigned char* p)
{
    // The casts come before the shifts because a byte promotes to signed int, where a top byte of
    // 0x80 or more would reach the sign bit. Bytes 00 00 01 02 give 258.
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

/** The decimal number at the end of a text; 0 when it does not end in digits. */
int trailingNumber (const juce::String& text)
{
    int start = text.length();

    while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
        --start;

    const auto digits = text.substring (start);
    // More digits than fit an int cannot be a frame size.
    return (digits.isEmpty() || digits.length() > 9) ? 0 : digits.getIntValue();
}
} // namespace

void readPngFrameSize (const void* data, int size, int& frameWidth, int& frameHeight)
{
    frameWidth = -1;
    frameHeight = -1;
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || size < 8 || bytes[0] != 0x89 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G')
        return;

    // Signed 64-bit, so adding a chunk length of up to 4294967295 cannot wrap round and send the
    // walk backwards.
    std::int64_t pos = 8;

    while (pos + 8 <= size)
    {
        const auto length = (std::int64_t) readBigEndian32 (bytes + pos);
        const auto* type = bytes + pos + 4;

        if (std::memcmp (type, "IDAT", 4) == 0)
            return;

        if (std::memcmp (type, "tEXt", 4) == 0)
        {
            const auto begin = pos + 8;
            const auto end = begin + length;

            // A chunk cut off by the end of the data would give a cut-off number.
            if (end > size)
                return;
            auto textEnd = begin;

            // Reading stops at the first zero byte, so key and number must stand together before
            // it, as in "frame_w=64".
            while (textEnd < end && bytes[textEnd] != 0)
                ++textEnd;

            const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + begin), (int) (textEnd - begin));
            // A number of 0 or less would give no frames: it counts as not found.
            if (text.contains ("frame_w"))
            {
                if (const auto n = trailingNumber (text); n > 0)
                    frameWidth = n;
            }
            else if (text.contains ("frame_h"))
            {
                if (const auto n = trailingNumber (text); n > 0)
                    frameHeight = n;
            }

            if (frameWidth > 0 && frameHeight > 0)
                return;
        }

        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum: 12 bytes
        // beside the data.
        pos += length + 12;
    }
}

ImageStrip::ImageStrip (int id, const void* data, int size)
    : resourceId (id)
{
    auto& maps = cacheMaps();

    if (const auto cached = maps.strips.find (id); cached != maps.strips.end())
    {
        image = cached->second.image;
        frameWidth = cached->second.frameWidth;
        frameHeight = cached->second.frameHeight;
    }
    else if (data != nullptr && size > 0)
    {
        auto decoded = juce::ImageFileFormat::loadFrom (data, (size_t) size);

        if (decoded.isValid())
        {
            image = std::make_shared<juce::Image> (std::move (decoded));
            readPngFrameSize (data, size, frameWidth, frameHeight);

            // Without a stated width a frame is as wide as the image, which makes the strip a
            // column.
            if (frameWidth < 0)
                frameWidth = image->getWidth();

            if (frameHeight < 0)
                frameHeight = image->getHeight();

            // A failed decode is not stored, so the next strip of that id tries again.
            maps.strips.emplace (id, *this);
        }
    }

    ImageStripCache::addReference (id);
}

const juce::Image& ImageStrip::getImage() const
{
    static const juce::Image empty;
    return image != nullptr ? *image : empty;
}

bool ImageStrip::isColumn() const
{
    return image != nullptr && image->getWidth() == frameWidth;
}

int ImageStrip::getNumFrames() const
{
    if (image == nullptr || frameWidth <= 0 || frameHeight <= 0)
        return 0;

    // A 64 x 640 image with 64 x 64 frames gives 10; a partial frame at the end is dropped.
    return isColumn() ? image->getHeight() / frameHeight : image->getWidth() / frameWidth;
}

void ImageStripCache::addReference (int resourceId)
{
    ++cacheMaps().counts[resourceId];
}

void ImageStripCache::release (int resourceId)
{
    auto& maps = cacheMaps();
    const auto count = maps.counts.find (resourceId);

    if (count == maps.counts.end())
        return;

    if (count->second < 2)
    {
        // Strips still alive keep their image through their own shared pointer.
        maps.strips.erase (resourceId);
        maps.counts.erase (count);
    }
    else
    {
        --count->second;
    }
}

bool ImageStripCache::contains (int resourceId)
{
    return cacheMaps().strips.count (resourceId) != 0;
}

int ImageStripCache::getReferenceCount (int resourceId)
{
    const auto& counts = cacheMaps().counts;
    const auto it = counts.find (resourceId);
    return it != counts.end() ? it->second : 0;
}
} // namespace cmn
