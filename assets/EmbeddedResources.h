#pragma once

namespace kz_assets
{
/** One embedded blob: its resource id (-1 for the text fonts), its stored bytes and both sizes.
    When the sizes are equal the bytes are stored as they are, otherwise they are a zlib stream. */
struct Blob
{
    int id;
    const unsigned char* data;
    int storedSize;
    int uncompressedSize;
};

/** Product resources 2 to 12, in id order (resource 1 lives in FactoryPreset.h). */
extern const Blob productResources[];
extern const int numProductResources;

/** Maker-wide resources 64008 to 64045, in id order. */
extern const Blob makerResources[];
extern const int numMakerResources;

/** The level fader's thumb (63 x 74) and its lit bar (540 x 14), PNG. */
extern const Blob faderThumb;
extern const Blob levelBarLit;

/** The compiled-in Inter cuts. */
extern const Blob interRegular;
extern const Blob interBold;
extern const Blob interSemiBold;
extern const Blob interTabular;
} // namespace kz_assets
