#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** The embedded resource store: product resources 1 to 12 and maker-wide resources
    64008 to 64045, each stored raw or as a zlib stream. Stateless; every call is reentrant. */
class BinResManager
{
public:
    BinResManager() = delete;

    /** The stored bytes of an id, or nullptr when neither table holds it. */
    static const void* getDataPointer (int id);

    /** The stored size of an id, or -1 when neither table holds it. */
    static int getStoredSize (int id);

    /** The product table's uncompressed size, -1 for ids other than 1 to 12 (or a missing one). */
    static int getUncompressedSize (int id);

    /** The product table's stored size, -1 for ids other than 1 to 12 (or a missing one). */
    static int getCompressedSize (int id);

    /** Replaces the block's content with the resource's uncompressed bytes (inflated when stored
        compressed). False when the id is unknown or the stored stream does not inflate to exactly
        its uncompressed size; the block then holds only what was inflated. */
    static bool getData (int id, juce::MemoryBlock& out);

    /** getData restricted to the product table (ids 1 to 12). */
    static bool getProductData (int id, juce::MemoryBlock& out);

    /** The decoded image of a resource; a null image for a negative id, a missing resource
        or bytes that are not an image. */
    static juce::Image loadImage (int id);
};

/** A typeface from font bytes under the store's rule: used as they are when both sizes are
    equal, else inflated from a zlib stream that must give exactly uncompressedSize bytes.
    Null when the data is missing or damaged. */
juce::Typeface::Ptr createTypefaceFromCompressed (const void* data, int storedSize, int uncompressedSize);
} // namespace cmn
