#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** The default folder of user presets: the documents folder, then the maker's folder,
    "Plugin_Presets" and the product's folder. Not created by this call. */
juce::File getUserPresetsFolder();

/** A maker or product name as a folder name: characters that file names cannot hold are
    dropped and spaces become "_". */
juce::String makeFolderName (const juce::String& name);

/** A name made safe as one path component: characters that file names cannot hold and
    path separators become "_". Empty for an empty name and for "." and "..", which are
    refused. */
juce::String makeSafePathComponent (const juce::String& name);
} // namespace cmn
