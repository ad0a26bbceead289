/*
 * Pins down how BinResManager maps numeric ids to embedded bytes, and how typefaces are made from
 * such bytes. A table of ids with their expected storage form checks pointers, sizes and contents
 * together, and a sweep over both id ranges then covers the ids the table leaves out. Further
 * tests look at the factory preset, at blocks that already hold data, and at input that is no
 * image or no usable font. Failure is expected to be reported by return value: false, -1, a null
 * pointer or a null image.
 */
#include <gtest/gtest.h>

#include "assets/EmbeddedResources.h"
#include "ui/look/BinResManager.h"
#include "core/Preset.h"

using cmn::BinResManager;

namespace
{
// For a raw resource getData returns the stored bytes unchanged; for a compressed one it returns
// the inflated bytes, so block size and stored size differ.
enum class Stored { absent, raw, compressed };

// One id with its expected storage form. The absent rows include the neighbours of both ranges: 0
// and 13 around 1 to 12, and 64007 and 64046 around 64008 to 64045.
struct IdCase
{
    int id;
    Stored stored;
};

// Resource 1 (the factory preset) comes from its own generated file and is checked on its own below.
const IdCase idCases[] = {
    { 0, Stored::absent },        { 13, Stored::absent },     { -1, Stored::absent },
    { 64007, Stored::absent },    { 64046, Stored::absent },  { 100, Stored::absent },
    { 2, Stored::raw },           { 5, Stored::raw },         { 6, Stored::raw },
    { 11, Stored::raw },          { 12, Stored::raw },        { 7, Stored::compressed },
    { 8, Stored::compressed },    { 9, Stored::compressed },  { 64008, Stored::compressed },
    { 64013, Stored::raw },       { 64019, Stored::compressed }, { 64034, Stored::raw },
    { 64041, Stored::raw },       { 64045, Stored::compressed },
};
} // namespace

TEST (BinResManager, IdTable)
{
    for (const auto& c : idCases)
    {
        SCOPED_TRACE (c.id);
        // Filled beforehand so that a failed lookup which clears or resizes the block is noticed.
        juce::MemoryBlock block ("keep", 4);
        const bool present = c.stored != Stored::absent;

        EXPECT_EQ (BinResManager::getDataPointer (c.id) != nullptr, present);
        EXPECT_EQ (BinResManager::getData (c.id, block), present);

        if (! present)
        {
            EXPECT_EQ (BinResManager::getStoredSize (c.id), -1);
            EXPECT_EQ (BinResManager::getUncompressedSize (c.id), -1);
            EXPECT_EQ (block, juce::MemoryBlock ("keep", 4)) << "a failed lookup leaves the block alone";
            // The checks below need stored bytes to compare with, so an absent id ends here.
            continue;
        }

        const auto stored = BinResManager::getStoredSize (c.id);
        EXPECT_GT (stored, 0);

        if (c.stored == Stored::raw)
        {
            EXPECT_EQ ((int) block.getSize(), stored);
            EXPECT_EQ (std::memcmp (block.getData(), BinResManager::getDataPointer (c.id), (size_t) stored), 0);
        }
        else
        {
            // Inflating must make the data larger, which also catches a lookup that hands out the
            // compressed bytes as they are.
            EXPECT_GT ((int) block.getSize(), stored);
            // The stored bytes are a zlib stream: header byte 0x78.
            EXPECT_EQ (static_cast<const unsigned char*> (BinResManager::getDataPointer (c.id))[0], 0x78);
        }

        // Ids up to 12 report both sizes. For a raw one they are equal, as the block then has the
        // stored size. Ids from 64008 up do have data, yet both of these size queries answer -1,
        // so callers must use getStoredSize there.
        if (c.id <= 12)
        {
            EXPECT_EQ (BinResManager::getCompressedSize (c.id), stored);
            EXPECT_EQ (BinResManager::getUncompressedSize (c.id), (int) block.getSize());
        }
        else
        {
            EXPECT_EQ (BinResManager::getUncompressedSize (c.id), -1) << "product table only";
            EXPECT_EQ (BinResManager::getCompressedSize (c.id), -1);
        }
    }
}

TEST (BinResManager, EveryIdOfBothRangesHasAnEntry)
{
    // Id 1 is left out here because the factory preset has its own test.
    for (int id = 2; id <= 12; ++id)
        EXPECT_NE (BinResManager::getDataPointer (id), nullptr) << id;

    for (int id = 64008; id <= 64045; ++id)
    {
        // Going through getData rather than the pointer alone means that every compressed entry of
        // this range is inflated once as well.
        juce::MemoryBlock block;
        EXPECT_TRUE (BinResManager::getData (id, block)) << id;
    }
}

TEST (BinResManager, IdenticalPairKeepsTwoEntries)
{
    // The two ids carry equal bytes, and each must still resolve by itself; dropping one as a
    // duplicate would break lookups by that id.
    juce::MemoryBlock a, b;
    ASSERT_TRUE (BinResManager::getData (64024, a));
    ASSERT_TRUE (BinResManager::getData (64025, b));
    EXPECT_EQ (a, b);
    EXPECT_NE (BinResManager::getDataPointer (64024), nullptr);
    EXPECT_NE (BinResManager::getDataPointer (64025), nullptr);
}

TEST (BinResManager, FactoryPresetIsProductData)
{
    juce::MemoryBlock viaProduct, viaAll;
    ASSERT_TRUE (BinResManager::getProductData (1, viaProduct)) << "the product ships its default preset";
    ASSERT_TRUE (BinResManager::getData (1, viaAll));
    EXPECT_EQ (viaProduct, viaAll);
    EXPECT_NE (BinResManager::getDataPointer (1), nullptr);
    EXPECT_EQ ((int) viaProduct.getSize(), BinResManager::getUncompressedSize (1));
    // Strictly larger than the stored size, so the preset is held compressed.
    EXPECT_GT (BinResManager::getUncompressedSize (1), BinResManager::getStoredSize (1));

    // Loading the inflated bytes shows that they form a complete preset, not just data of the
    // right length.
    const auto preset = kvb::Preset::loadFromMemory (viaProduct.getData(), viaProduct.getSize());
    EXPECT_TRUE (preset.hasState());
    EXPECT_EQ (preset.name, "Default");

    // Id 64008 is found by getData, so a false here comes from the narrower scope of
    // getProductData and not from a missing resource.
    juce::MemoryBlock maker;
    EXPECT_FALSE (BinResManager::getProductData (64008, maker)) << "maker-wide ids are not product data";
}

TEST (BinResManager, BlockHoldsExactlyTheResourceBytes)
{
    juce::MemoryBlock big;
    // The block starts with 3 MiB of zeros, so getData has to set the size itself and cannot
    // merely overwrite the front of the block.
    big.setSize (3 * 1024 * 1024, true);

    ASSERT_TRUE (BinResManager::getData (8, big));
    EXPECT_EQ ((int) big.getSize(), BinResManager::getUncompressedSize (8)) << "no stale bytes after an inflated resource";

    // Filled again because id 2 is stored raw, and that case must set the exact size just as the
    // inflated one does.
    big.setSize (3 * 1024 * 1024, true);
    ASSERT_TRUE (BinResManager::getData (2, big));
    EXPECT_EQ ((int) big.getSize(), BinResManager::getStoredSize (2));
}

TEST (BinResManager, LoadImage)
{
    EXPECT_TRUE (BinResManager::loadImage (-1).isNull());
    EXPECT_TRUE (BinResManager::loadImage (8).isNull()) << "a text is not an image";
    EXPECT_TRUE (BinResManager::loadImage (13).isNull());

    // Id 6 is the JPEG among the raw resources, so this covers a second image format besides the
    // PNGs.
    const auto jpeg = BinResManager::loadImage (6);
    EXPECT_EQ (jpeg.getWidth(), 1580);
    EXPECT_EQ (jpeg.getHeight(), 815);
}

TEST (BinResManager, TypefaceFromCompressedData)
{
    const auto& regular = kz_assets::interRegular;
    auto typeface = cmn::createTypefaceFromCompressed (regular.data, regular.storedSize, regular.uncompressedSize);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Inter");

    // Asking for more bytes than the stream holds, or passing damaged bytes, gives no typeface.
    EXPECT_EQ (cmn::createTypefaceFromCompressed (regular.data, regular.storedSize, regular.uncompressedSize + 1), nullptr);
    // The embedded bytes are read-only, so the damage is done to a copy.
    juce::MemoryBlock damaged (regular.data, (size_t) regular.storedSize);
    static_cast<char*> (damaged.getData())[100] ^= 0x5a;
    // The stream has a changed byte and is also cut to half its length, while the full inflated
    // size is still asked for.
    EXPECT_EQ (cmn::createTypefaceFromCompressed (damaged.getData(), regular.storedSize / 2, regular.uncompressedSize), nullptr);
    EXPECT_EQ (cmn::createTypefaceFromCompressed (nullptr, 10, 20), nullptr);

    // Bytes of the right size that are no font (given raw, or in a stream that inflates fully)
    // and a font cut short give no typeface either.
    const juce::MemoryBlock notAFont (4096, true);
    juce::MemoryOutputStream stream;
    {
        // The compressor writes the end of its stream when it is destroyed, so this inner scope
        // must close before the stream's bytes are read below.
        juce::GZIPCompressorOutputStream zlib (stream, 9);
        zlib.write (notAFont.getData(), notAFont.getSize());
    }
    juce::MemoryBlock inflated;
    ASSERT_TRUE (BinResManager::getData (9, inflated));

    // Each pair is the bytes and the claimed uncompressed size. Where that equals the byte count,
    // the data is taken as raw: 4096 zeros, then a font cut to 200 bytes and to half. The second
    // row inflates correctly to 4096 bytes and must fail only because they are no font.
    const std::pair<juce::MemoryBlock, int> unusable[] = {
        { notAFont, (int) notAFont.getSize() },
        { stream.getMemoryBlock(), (int) notAFont.getSize() },
        { juce::MemoryBlock (inflated.getData(), 200), 200 },
        { juce::MemoryBlock (inflated.getData(), inflated.getSize() / 2), (int) inflated.getSize() / 2 },
    };

    for (const auto& [bytes, uncompressedSize] : unusable)
        EXPECT_EQ (cmn::createTypefaceFromCompressed (bytes.getData(), (int) bytes.getSize(), uncompressedSize), nullptr)
            << bytes.getSize() << " bytes";

    // Equal sizes: the bytes are a font as they are.
    juce::MemoryBlock raw;
    ASSERT_TRUE (BinResManager::getData (9, raw));
    // Passing the same number for both sizes selects the raw path, here with a whole font in
    // contrast to the cut ones above.
    auto icons = cmn::createTypefaceFromCompressed (raw.getData(), (int) raw.getSize(), (int) raw.getSize());
    ASSERT_NE (icons, nullptr);
    EXPECT_EQ (icons->getName(), "KorvaneZembrikIcons");
}
