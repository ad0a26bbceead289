#pragma once

#include <juce_core/juce_core.h>

namespace kvb::AppFolders
{
/** The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config. */
juce::File getUserConfigFolder();

/** The maker's application-data folder ("Korvane" inside the configuration folder);
    settings, backups and logs live here. Not created by this call. */
juce::File getMakerAppDataFolder();

/** The user's documents folder: $XDG_DOCUMENTS_DIR, else the framework's documents
    location (the XDG user folder list, else ~/Documents). */
juce::File getUserDocumentsFolder();

/** The user's downloads folder: $XDG_DOWNLOAD_DIR, else the XDG_DOWNLOAD_DIR line of the
    user's folder list (user-dirs.dirs in the configuration folder) when that folder exists,
    else ~/Downloads. Not created by this call. */
juce::File getUserDownloadsFolder();

/** Makes the folder and any missing parents. True when it stands afterwards, also when another
    program or instance made it at the same moment. */
bool makeFolder (const juce::File& folder);

/** The maker's folder name. */
inline constexpr const char* makerFolderName = "Korvane";
} // namespace kvb::AppFolders
