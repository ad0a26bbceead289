/*
 * Looks up embedded resources by id and hands out their bytes raw, inflated, or decoded as an
 * image or typeface. An id goes to the maker table or the product table by its range, and product
 * id 1 is served from a separate factory preset blob. The lookup yields a pointer to a static blob
 * or null, and the public methods turn null into their own failure value. Equal stored and
 * uncompressed sizes are the only sign that data is raw.
 */
#include "ui/look/BinResManager.h"

#include "assets/EmbeddedResources.h"
#include "assets/FactoryPreset.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace cmn
{
namespace
{
constexpr int firstMakerId = 64008;
constexpr int lastMakerId = 64045;
constexpr int factoryPresetId = 1;
constexpr int lastProductId = 12;

// The first row with the id decides: if its stored size is zero, the resource counts as missing
// and later rows are not tried.
const kz_assets::Blob* findIn (const kz_assets::Blob* table, int count, int id)
{
    for (int i = 0; i < count; ++i)
        if (table[i].id == id)
            return table[i].storedSize > 0 ? table + i : nullptr;

    return nullptr;
}

/** The factory preset comes from its own generated file; an empty one counts as missing. */
const kz_assets::Blob* factoryPreset()
{
    // Static, so the returned pointer stays valid after the call.
    static const kz_assets::Blob blob { factoryPresetId, kz_assets::factoryPresetData,
                                        kz_assets::factoryPresetStoredSize,
                                        kz_assets::factoryPresetUncompressedSize };
    return (blob.storedSize > 0 && blob.uncompressedSize > 0) ? &blob : nullptr;
}

const kz_assets::Blob* findProduct (int id)
{
    // Tested before the table is searched, so a row with id 1 in the product table would never be
    // used.
    if (id == factoryPresetId)
        return factoryPreset();

    if (id < factoryPresetId || id > lastProductId)
        return nullptr;

    return findIn (kz_assets::productResources, kz_assets::numProductResources, id);
}

bool isMakerId (int id) { return id >= firstMakerId && id <= lastMakerId; }

const kz_assets::Blob* find (int id)
{
    return isMakerId (id) ? findIn (kz_assets::makerResources, kz_assets::numMakerResources, id)
                          : findProduct (id);
}

/** Inflates a zlib stream into exactly `size` bytes of out; false when fewer came out. */
bool inflateInto (const void* data, int storedSize, int size, juce::MemoryBlock& out)
{
    out.setSize ((size_t) size);
    juce::MemoryInputStream compressed (data, (size_t) storedSize, false);
    // Neither stream owns or copies its source: the data must outlive this call, and compressed is
    // declared first so that it outlives the inflater.
    juce::GZIPDecompressorInputStream inflater (&compressed, false,
                                                juce::GZIPDecompressorInputStream::zlibFormat);
    int total = 0;

    while (total < size)
    {
        // One read may return fewer bytes than asked for, so the loop continues where the last one
        // stopped; zero or less means the stream ended or failed.
        const auto n = inflater.read (static_cast<char*> (out.getData()) + total, size - total);

        if (n <= 0)
            break;

        total += n;
    }

    if (total != size)
    {
        // The block shrinks to what came out: 300 of 500 expected bytes leave a 300-byte block and
        // a false result.
        out.setSize ((size_t) total);
        return false;
    }

    return true;
}

/** The framework's in-memory typeface dereferences a face that FreeType could not open, and the
    first character map of a face that has none, and its fonts need a family name (a font cut
    short has none): font bytes are tried here first. */
bool isUsableFont (const void* data, size_t size)
{
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    // The order of the tests matters: the face's fields are read only once FreeType has opened it.
    const bool usable = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0
                        && face->num_charmaps > 0 && face->family_name != nullptr && *face->family_name != 0;

    // The face is released before the library it belongs to. Both are local to the call, so no
    // FreeType state is shared between calls.
    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return usable;
}

juce::Typeface::Ptr typefaceFromBytes (const void* data, size_t size)
{
    return isUsableFont (data, size) ? juce::Typeface::createSystemTypefaceFor (data, size) : nullptr;
}

bool fill (const kz_assets::Blob* blob, juce::MemoryBlock& out)
{
    // A missing blob leaves the caller's block untouched. A negative size must stop here, as the
    // cast to size_t would turn it into a huge one.
    if (blob == nullptr || blob->uncompressedSize < 0)
        return false;

    // For example, 500 stored for 500 is copied as it is, while 320 stored for 500 is inflated.
    if (blob->storedSize == blob->uncompressedSize)
    {
        out.replaceAll (blob->data, (size_t) blob->storedSize);
        return true;
    }

    return inflateInto (blob->data, blob->storedSize, blob->uncompressedSize, out);
}
} // namespace

const void* BinResManager::getDataPointer (int id)
{
    const auto* blob = find (id);
    return blob != nullptr ? blob->data : nullptr;
}

int BinResManager::getStoredSize (int id)
{
    const auto* blob = find (id);
    return blob != nullptr ? blob->storedSize : -1;
}

int BinResManager::getUncompressedSize (int id)
{
    // Searches the product table only, so a maker-wide id gives -1 here although getStoredSize
    // finds it.
    const auto* blob = findProduct (id);
    return blob != nullptr ? blob->uncompressedSize : -1;
}

int BinResManager::getCompressedSize (int id)
{
    const auto* blob = findProduct (id);
    return blob != nullptr ? blob->storedSize : -1;
}

bool BinResManager::getData (int id, juce::MemoryBlock& out)
{
    return fill (find (id), out);
}

bool BinResManager::getProductData (int id, juce::MemoryBlock& out)
{
    return fill (findProduct (id), out);
}

juce::Image BinResManager::loadImage (int id)
{
    if (id < 0)
        return {};

    juce::MemoryBlock bytes;

    if (! getData (id, bytes))
        return {};

    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}

juce::Typeface::Ptr createTypefaceFromCompressed (const void* data, int storedSize, int uncompressedSize)
{
    // These bytes come from the caller and not from the tables, so the checks that the lookup
    // makes elsewhere are made here.
    if (data == nullptr || storedSize <= 0 || uncompressedSize <= 0)
        return nullptr;

    if (storedSize == uncompressedSize)
        return typefaceFromBytes (data, (size_t) storedSize);

    juce::MemoryBlock bytes;

    if (! inflateInto (data, storedSize, uncompressedSize, bytes))
        return nullptr;

    return typefaceFromBytes (bytes.getData(), bytes.getSize());
}
} // namespace cmn
