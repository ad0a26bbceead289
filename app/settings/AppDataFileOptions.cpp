/*
 * Builds the option set from which a caller derives one file's name and folder, with the folder
 * given differently on Linux and BSD.
 */
#include "app/settings/AppDataFileOptions.h"
#include "core/UserPresetsFolder.h"
#include "platform/AppFolders.h"

namespace cmn
{
juce::PropertiesFile::Options makeAppDataFileOptions (const juce::String& suffix, const juce::String& extension)
{
    juce::PropertiesFile::Options options;

    options.applicationName = makeFolderName (JucePlugin_Name) + suffix;
    // Both "config" and ".config" come out as ".config", so callers may pass either form.
    options.filenameSuffix = extension.startsWithChar ('.') ? extension : "." + extension;
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = kvb::AppFolders::getMakerAppDataFolder().getFullPathName();
   #else
    options.folderName = kvb::AppFolders::makerFolderName;
   #endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace cmn
