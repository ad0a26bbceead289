#include "platform/AppFolders.h"

namespace kvb::AppFolders
{
static juce::File fromEnvironment (const char* name, const juce::String& fallbackInHome)
{
    auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackInHome);
}

juce::File getUserConfigFolder() { return fromEnvironment ("XDG_CONFIG_HOME", ".config"); }

juce::File getMakerAppDataFolder() { return getUserConfigFolder().getChildFile (makerFolderName); }

juce::File getUserDocumentsFolder() { return fromEnvironment ("XDG_DOCUMENTS_DIR", "Documents"); }
} // namespace kvb::AppFolders
