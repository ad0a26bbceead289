#pragma once

namespace kz_assets
{
/** The built-in default preset (product resource 1) as stored, a zlib stream of the preset XML,
    and its inflated size. While no preset is built in both sizes are 0 and the resource store
    reports resource 1 as missing. */
extern const unsigned char factoryPresetData[];
extern const int factoryPresetStoredSize;
extern const int factoryPresetUncompressedSize;
} // namespace kz_assets
