#pragma once

#include <juce_core/juce_core.h>

namespace zbd
{
/** Why a user preset cannot be saved under this name and category, in the words shown to the
    user, or an empty string when it can. Each must be one file or folder name inside the
    presets folder: no path separator, not "." or "..", no control character; the name must
    not be empty, and a category (which may be empty) must not be blanks only. */
juce::String checkPresetNameAndCategory (const juce::String& name, const juce::String& category);
} // namespace zbd
