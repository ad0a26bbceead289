#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace cmn
{
/** Properties-file options for a file in the maker's application-data folder, named after
    the product plus the suffix, with the given extension ("." added when missing).
    getDefaultFile() of the result names the file: on Linux the folder is the maker's folder
    inside the XDG configuration folder (given as an absolute folder name, since the
    framework's own Linux default would be a folder in the home directory). */
juce::PropertiesFile::Options makeAppDataFileOptions (const juce::String& suffix, const juce::String& extension);
} // namespace cmn
