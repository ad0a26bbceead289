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

juce::File getUserDocumentsFolder()
{
    // Without the variable the framework's location reads the user's folder list, where the
    // folder often has a translated name.
    auto value = juce::SystemStats::getEnvironmentVariable ("XDG_DOCUMENTS_DIR", {});
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
juce::File getUserDownloadsFolder()
{
    auto value = juce::SystemStats::getEnvironmentVariable ("XDG_DOWNLOAD_DIR", {});
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::StringArray lines;
    getUserConfigFolder().getChildFile ("user-dirs.dirs").readLines (lines);
    for (auto& line : lines)
    {
        // XDG_DOWNLOAD_DIR="$HOME/Downloads"
        auto trimmed = line.trim();
        if (! trimmed.startsWith ("XDG_DOWNLOAD_DIR="))
            continue;
        auto path = trimmed.fromFirstOccurrenceOf ("=", false, false).trim().unquoted()
                        .replace ("$HOME", home.getFullPathName());
        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            return juce::File (path);
    }
    return home.getChildFile ("Downloads");
}

bool makeFolder (const juce::File& folder)
{
    // The framework looks before it makes: a folder made by someone else in between fails the
    // making, though it stands.
    return folder.createDirectory().wasOk() || folder.isDirectory();
}
} // namespace kvb::AppFolders
