/*
 * Builds the default presets path and turns free names into path parts, treating one shared set of
 * characters as unsafe.
 */
#include "core/UserPresetsFolder.h"
#include "platform/AppFolders.h"

namespace cmn
{
static const char* const unsafeCharacters = "\"#@,;:<>*^|?\\/";

juce::String makeFolderName (const juce::String& name)
{
    return name.removeCharacters (unsafeCharacters).replaceCharacter (' ', '_');
}

juce::File getUserPresetsFolder()
{
    return kvb::AppFolders::getUserDocumentsFolder()
        .getChildFile (makeFolderName (kvb::AppFolders::makerFolderName))
        .getChildFile ("Plugin_Presets")
        .getChildFile (makeFolderName ("Korvane-Zembrik"));
}

juce::String makeSafePathComponent (const juce::String& name)
{
    const juce::String unsafe (unsafeCharacters);
    juce::String safe;
    // Each bad character is replaced, not dropped: "a/b" becomes "a_b" here but "ab" in
    // makeFolderName.
    for (auto c : name)
        safe << (c < 32 || c == 127 || unsafe.containsChar (c) ? juce::juce_wchar ('_') : c);

    // Dots pass the loop, and these two names mean a folder itself or its parent.
    if (safe == "." || safe == "..")
        return {};

    return safe;
}
} // namespace cmn
