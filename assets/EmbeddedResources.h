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

/** The compact control panel's framework images: the vertical meter's lit bar (14 x 540) and
    glass overlay (68 x 371), the vertical fader's thumb (57 x 96), the bypass button (106 x 110,
    two frames of 106 x 55) and the default background (2660 x 605, JPEG). */
extern const Blob compactMeterBar;
extern const Blob compactMeterOverlay;
extern const Blob compactFaderThumb;
extern const Blob compactBypassButton;
extern const Blob compactBackground;

/** The compiled-in Inter cuts. */
extern const Blob interRegular;
extern const Blob interBold;
extern const Blob interSemiBold;
extern const Blob interTabular;
} // namespace kz_assets
