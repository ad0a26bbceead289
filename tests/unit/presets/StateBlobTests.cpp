/*
 * Checks the saved-state format from both ends: writeStateBlob packs an XML document into a binary
 * blob, readStateText gets the text back from a blob or from plain text, and parseStateXml turns
 * text into an element or null. The helpers at the top build a document and take it through these
 * calls, so that a test can compare the result with the text the framework itself writes. Damaged
 * or random input has to end in empty text or a null element. The last test is separate and covers
 * how version numbers are parsed and printed.
 */
#include "core/StateBlob.h"
#include "core/VersionNumber.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
juce::XmlElement makeDocument (int children)
{
    juce::XmlElement root ("state");
    root.setAttribute ("state_version", "1.0.0");
    for (int i = 0; i < children; ++i)
    {
        auto* c = root.createNewChildElement ("PARAM");
        c->setAttribute ("id", "param_" + juce::String (i));
        // Values climb in quarters, so three children hold 0, 0.25 and 0.5.
        c->setAttribute ("value", i * 0.25);
    }
    return root;
}

juce::MemoryBlock blobOf (const juce::XmlElement& e)
{
    juce::MemoryBlock block;
    kvb::writeStateBlob (e, block);
    return block;
}

juce::String textOf (const juce::XmlElement& e)
{
    juce::MemoryOutputStream out;
    e.writeTo (out);
    return out.toString();
}

juce::String readBack (const juce::MemoryBlock& b) { return kvb::readStateText (b.getData(), b.getSize()); }
} // namespace

TEST (StateBlob, LayoutIsMagicVersionLengthAndZlibStreamOfTheExactText)
{
    const auto doc = makeDocument (20);
    juce::MemoryBlock block ("xy", 2); // the blob is appended to what is there
    kvb::writeStateBlob (doc, block);

    // Skips the two bytes "xy" that were there before, so b[0] is the first byte of the blob
    // itself.
    const auto* b = static_cast<const unsigned char*> (block.getData()) + 2;
    EXPECT_EQ (0, std::memcmp (b, "KVPB", 4));
    EXPECT_EQ (b[4], 1);
    EXPECT_EQ (b[5], 0);

    juce::MemoryOutputStream expected;
    doc.writeTo (expected);
    // The length field is little-endian and counts the text before compression: bytes 0x10 0x02 0
    // 0 would mean 16 + 2 * 256 = 528. That is why it can size the buffer for the inflated text
    // below.
    const auto length = static_cast<uLong> (b[6] | (b[7] << 8) | (b[8] << 16) | (b[9] << 24));
    EXPECT_EQ (length, expected.getDataSize());
    EXPECT_EQ (b[10], 0x78); // zlib header, 32 KiB window

    std::vector<unsigned char> inflated (length);
    uLongf outLength = length;
    // The 12 bytes taken off are the two of the prefix and the ten of the header (4 magic, 2
    // version, 4 length). What remains must be one complete zlib stream.
    ASSERT_EQ (Z_OK, uncompress (inflated.data(), &outLength, b + 10, static_cast<uLong> (block.getSize() - 12)));
    ASSERT_EQ (outLength, length);
    EXPECT_EQ (0, std::memcmp (inflated.data(), expected.getData(), length));

    // The framework's text form: declaration, empty line, CR LF everywhere.
    const auto text = expected.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<state"));
    EXPECT_TRUE (text.endsWith ("</state>\r\n"));
}

TEST (StateBlob, ReadsBlobsAndPlainText)
{
    const auto doc = makeDocument (3);
    EXPECT_EQ (readBack (blobOf (doc)), textOf (doc));

    const auto plain = textOf (doc);
    EXPECT_EQ (kvb::readStateText (plain.toRawUTF8(), plain.getNumBytesAsUTF8()), plain);

    // A blob whose stated length is 0 holds empty text; the version field is not examined.
    juce::MemoryBlock empty;
    // The stream can make the block larger than what is written so far, and flush() trims it. The
    // blob is then exactly 4 + 2 + 4 = 10 bytes, a header with no zlib stream after it.
    juce::MemoryOutputStream out (empty, false);
    out.write ("KVPB", 4);
    out.writeShort (7);
    out.writeInt (0);
    out.flush();
    EXPECT_TRUE (readBack (empty).isEmpty());

    auto otherVersion = blobOf (doc);
    static_cast<char*> (otherVersion.getData())[4] = 9;
    EXPECT_EQ (readBack (otherVersion), textOf (doc));
}

TEST (StateBlob, DamagedBlobsReadAsNothing)
{
    // Two hundred children give a stream long enough for the cases below, which cut at byte 40 and
    // change bytes up to 59.
    const auto good = blobOf (makeDocument (200));

    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock()> make;
    };

    const Case cases[] = {
        { "truncated stream", [&] { return juce::MemoryBlock (good.getData(), good.getSize() - 20); } },
        { "missing checksum", [&] { return juce::MemoryBlock (good.getData(), good.getSize() - 2); } },
        { "header only", [&] { return juce::MemoryBlock (good.getData(), 10); } },
        { "corrupt stream", [&] {
              auto b = good;
              // Starts well past the ten header bytes and the two of the zlib header, so only the
              // compressed data is wrong.
              for (size_t i = 30; i < 60; ++i)
                  static_cast<unsigned char*> (b.getData())[i] ^= 0x5a;
              return b;
          } },
        { "huge length, tiny data", [&] {
              auto b = juce::MemoryBlock (good.getData(), 40);
              auto* p = static_cast<unsigned char*> (b.getData());
              p[6] = p[7] = p[8] = p[9] = 0xff;
              return b;
          } },
        { "length beyond the stream", [&] {
              auto b = good;
              auto* p = static_cast<unsigned char*> (b.getData());
              // Claims one byte more than the stream inflates to. The stream itself is intact, so
              // only comparing the inflated size with the stated one can catch this.
              const auto length = juce::ByteOrder::littleEndianInt (p + 6) + 1;
              std::memcpy (p + 6, &length, 4);
              return b;
          } },
    };

    for (const auto& c : cases)
    {
        const auto b = c.make();
        EXPECT_TRUE (kvb::readStateText (b.getData(), b.getSize()).isEmpty()) << c.what;
    }
}

TEST (StateBlob, ProcessingInstructionsInsideTheDocumentAreRefused)
{
    // The framework's parser would never return on the first of these.
    EXPECT_EQ (kvb::parseStateXml ("<state><?x?>text</state>"), nullptr);
    EXPECT_EQ (kvb::parseStateXml ("<?xml version=\"1.0\"?>\r\n<state><?pi?></state>"), nullptr);
    EXPECT_EQ (kvb::parseStateXml ("<?xml version=\"1.0\""), nullptr);

    const auto good = kvb::parseStateXml ("\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<state a=\"1\"><b/></state>\r\n");
    ASSERT_NE (good, nullptr);
    EXPECT_EQ (good->getIntAttribute ("a"), 1);
    EXPECT_NE (kvb::parseStateXml ("<state/>"), nullptr);
}

TEST (StateBlob, RandomBytesNeverCrash)
{
    juce::Random random (1234);
    for (int round = 0; round < 200; ++round)
    {
        // Sizes run from 10 to 309 bytes, so there is room for the magic. Even rounds get it and
        // go down the blob path, odd rounds are read as whatever the random bytes look like. The
        // fixed seed repeats the same inputs in every run.
        juce::MemoryBlock b (static_cast<size_t> (random.nextInt (300)) + 10);
        random.fillBitsRandomly (b.getData(), b.getSize());
        if (round % 2 == 0)
            std::memcpy (b.getData(), "KVPB", 4);
        const auto text = kvb::readStateText (b.getData(), b.getSize());
        EXPECT_EQ (kvb::parseStateXml (text), nullptr);
    }
}

TEST (VersionNumber, ReadsLeadingDigitsOfEachPiece)
{
    struct Case
    {
        const char* text;
        int major, minor, build;
    };

    // Missing pieces count as 0 and pieces after the third are dropped. A "v" in front is passed
    // over, and the eleven-digit piece comes out as 999999999, which still fits an int.
    const Case cases[] = {
        { "1.2.3", 1, 2, 3 },
        { "2.5", 2, 5, 0 },
        { "1.2.3-rc2", 1, 2, 3 },
        { "v1.2.3-beta", 1, 2, 3 },
        { "", 0, 0, 0 },
        { "abc", 0, 0, 0 },
        { "4.5.6.7", 4, 5, 6 },
        { "10.0.0", 10, 0, 0 },
        { "99999999999.1.1", 999999999, 1, 1 },
    };

    for (const auto& c : cases)
    {
        const auto v = cmn::VersionNumber::fromString (c.text);
        EXPECT_EQ (v, (cmn::VersionNumber { c.major, c.minor, c.build })) << c.text;
    }

    // A default-constructed version is 1.0.0, unlike one read from an empty string, which is
    // 0.0.0.
    EXPECT_EQ (cmn::VersionNumber().toString(), "1.0.0");
    EXPECT_EQ ((cmn::VersionNumber { 3, 14, 2 }).toString(), "3.14.2");
    EXPECT_NE (cmn::VersionNumber(), (cmn::VersionNumber { 1, 0, 1 }));
}
