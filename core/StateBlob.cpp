/*
 * Turns an XML element into a compact binary blob and reads it back. Writing puts a header with
 * the text's length before a zlib stream; readStateText checks that header and inflates within
 * limits, and takes data without the magic as plain text. Data it refuses comes back as an empty
 * string, and parseStateXml is the separate last step from text to element.
 */
#include "core/StateBlob.h"

#include <zlib.h>
#include <cstring>

namespace kvb
{
namespace
{
    constexpr char magic[4] = { 'K', 'V', 'P', 'B' };

    // Deflate cannot expand data by more than this ratio, so a stated length beyond it is a lie.
    constexpr size_t maxInflateRatio = 1032;

    bool compressText (const juce::MemoryBlock& text, juce::MemoryOutputStream& out)
    {
        z_stream stream {};
        if (deflateInit2 (&stream, 5, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;

        stream.next_in = static_cast<Bytef*> (const_cast<void*> (text.getData()));
        stream.avail_in = static_cast<uInt> (text.getSize());

        unsigned char chunk[16384];
        int result = Z_OK;

        // With Z_FINISH, deflate returns Z_OK while output is still pending, so the loop offers a
        // fresh chunk until Z_STREAM_END.
        while (result == Z_OK)
        {
            stream.next_out = chunk;
            stream.avail_out = sizeof (chunk);
            result = deflate (&stream, Z_FINISH);

            if (result == Z_OK || result == Z_STREAM_END)
                out.write (chunk, sizeof (chunk) - stream.avail_out);
        }

        deflateEnd (&stream);
        return result == Z_STREAM_END;
    }

    // Inflates the whole stream in chunks; only the first `length` bytes are kept. The stream
    // must end properly (checksum included) within the data, or the text counts as unreadable.
    bool inflateText (const unsigned char* data, size_t numBytes, size_t length, juce::MemoryBlock& text)
    {
        z_stream stream {};
        if (inflateInit2 (&stream, 15) != Z_OK)
            return false;

        stream.next_in = const_cast<Bytef*> (data);
        stream.avail_in = static_cast<uInt> (numBytes);

        juce::MemoryOutputStream out (text, false);
        unsigned char chunk[16384];
        size_t produced = 0;
        int result = Z_OK;

        while (result == Z_OK)
        {
            stream.next_out = chunk;
            stream.avail_out = sizeof (chunk);
            result = inflate (&stream, Z_NO_FLUSH);

            if (result != Z_OK && result != Z_STREAM_END)
                break;

            const auto got = sizeof (chunk) - stream.avail_out;

            // For a length of 20000, a full first chunk adds 16384 bytes and later ones only the
            // remaining 3616. Further output is counted but not stored, so the stream can still
            // run on to its checksum.
            if (produced < length)
                out.write (chunk, juce::jmin (got, length - produced));

            produced += got;

            if (produced > StateBlob::maxTextLength + sizeof (chunk))
                break;

            // No progress with input left is a stream that ends inside the data we were given.
            if (result == Z_OK && got == 0 && stream.avail_in == 0)
                break;
        }

        inflateEnd (&stream);
        out.flush();
        return result == Z_STREAM_END && produced >= length;
    }
} // namespace

void writeStateBlob (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    // The inner scope ends the stream before the size is read, because a MemoryOutputStream trims
    // its block to the written length only when flushed or destroyed.
    juce::MemoryBlock text;
    {
        juce::MemoryOutputStream textStream (text, false);
        element.writeTo (textStream);
    }

    // Appends, so bytes already in the destination stay in front of the blob.
    juce::MemoryOutputStream out (destination, true);
    out.write (magic, sizeof (magic));
    out.writeShort (1);
    out.writeInt (static_cast<int> (static_cast<uint32_t> (text.getSize())));
    const bool compressed = compressText (text, out);
    jassertquiet (compressed);
}

juce::String readStateText (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || numBytes == 0)
        return {};

    if (numBytes >= StateBlob::headerSize && std::memcmp (bytes, magic, sizeof (magic)) == 0)
    {
        // The writer puts 4 bytes of magic and a 2-byte number first, so the little-endian length
        // starts at offset 6.
        const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 6));

        if (length == 0)
            return {};

        const auto streamSize = numBytes - StateBlob::headerSize;

        // Checked before inflating: 100 stream bytes can back a length of at most 103200.
        if (length > StateBlob::maxTextLength || length > streamSize * maxInflateRatio)
            return {};

        juce::MemoryBlock text;
        if (! inflateText (bytes + StateBlob::headerSize, streamSize, length, text))
            return {};

        return juce::String::createStringFromData (text.getData(), static_cast<int> (text.getSize()));
    }

    if (numBytes > static_cast<size_t> (std::numeric_limits<int>::max()))
        return {};

    return juce::String::createStringFromData (bytes, static_cast<int> (numBytes));
}
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    int bodyStart = 0;

    // One leading declaration is allowed: if it is 21 characters long, bodyStart becomes 21, and
    // another instruction opening from there on refuses the text. A declaration that never closes
    // is refused too.
    if (trimmed.startsWith ("<?"))
    {
        bodyStart = trimmed.indexOf ("?>");
        if (bodyStart < 0)
            return nullptr;
        bodyStart += 2;
    }

    if (trimmed.indexOf (bodyStart, "<?") >= 0)
        return nullptr;

    return juce::parseXML (trimmed);
}
} // namespace kvb
