#pragma once

namespace kz::assets
{
/** Resource 1, the factory preset: its XML text as one zlib stream. */
extern const unsigned char factoryPresetData[];
extern const int factoryPresetStoredSize;
/** Byte length of the factory preset's XML text. */
extern const int factoryPresetSize;

/** The built-in default preset (a pass-through) as a state blob; used when no factory
    presets are supplied. */
extern const unsigned char builtInDefaultPreset[];
extern const int builtInDefaultPresetSize;
} // namespace kz::assets
