#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kvb
{
/** Preset list, current preset, dirty flag and A/B snapshots of one processor. */
class PresetManager
{
public:
    virtual ~PresetManager() = default;
};
} // namespace kvb
