#include "assets/FactoryPreset.h"

// Empty until the built-in preset is generated into this file.
namespace kz_assets
{
extern const unsigned char factoryPresetData[] = { 0 };
extern const int factoryPresetStoredSize = 0;
extern const int factoryPresetUncompressedSize = 0;
} // namespace kz_assets
