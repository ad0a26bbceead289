#include "core/UserPresetsFolder.h"
#include "platform/AppFolders.h"

namespace cmn
{
static juce::String cleanFolderName (const juce::String& name)
{
    return name.removeCharacters ("\"#@,;:<>*^|?\\/").replaceCharacter (' ', '_');
}

juce::File getUserPresetsFolder()
{
    return kvb::AppFolders::getUserDocumentsFolder()
        .getChildFile (cleanFolderName (kvb::AppFolders::makerFolderName))
        .getChildFile ("Plugin_Presets")
        .getChildFile (cleanFolderName ("Korvane-Zembrik"));
}

juce::String makeSafePathComponent (const juce::String& name)
{
    juce::String safe;
    for (auto c : name)
        safe << (c < 32 || c == 127 || juce::String ("\"#@,;:<>*^|?\\/").containsChar (c) ? juce::juce_wchar ('_') : c);

    if (safe == "." || safe == "..")
        return {};

    return safe;
}
} // namespace cmn
