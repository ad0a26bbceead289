#pragma once

#include "host/HostState.h"
#include "host/LoadedPlugin.h"
#include "core/Preset.h"
#include "core/UserPresetsFolder.h"
#include <functional>

namespace kztest
{
/** Writes a user preset into the category "Leads" beside the factory's "Default": a fresh
    instance's default graph, changed by the caller (not at all when none is given). */
inline bool writeUserPreset (const juce::String& name, const std::function<void (juce::XmlElement& chain)>& change = {})
{
    auto plugin = loadPlugin (48000.0, 512);
    if (plugin == nullptr)
        return false;
    const auto document = readDocument (*plugin);
    const auto* state = document != nullptr ? document->getChildByName ("Preset_State") : nullptr;
    const auto preset = kvb::Preset::fromXml (state != nullptr ? state->getChildByName ("Preset") : nullptr);
    if (preset == nullptr || ! preset->hasState())
        return false;

    juce::XmlElement chain (*preset->getState());
    if (change)
        change (chain);
    kvb::Preset written (name, "User", &chain, "Leads", {});
    return written.writeToFile (cmn::getUserPresetsFolder().getChildFile ("Leads").getChildFile (name + ".zembrik_preset"));
}
} // namespace kztest
