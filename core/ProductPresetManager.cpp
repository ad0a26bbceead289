/*
 * Connects the generic preset list to an effect chain and to preset files on disk. The constructor
 * lists the factory presets, makes sure of a default and scans the user folder; a rescan keeps the
 * factory entries and rebuilds the rest from files. getState stamps the chain's XML with a
 * version, which setState reads back when the chain is restored. Saving and external loads
 * register their preset as the external one and then load it.
 */
#include "core/ProductPresetManager.h"
#include "core/PluginStateManager.h"
#include "core/UserPresetsFolder.h"
#include "assets/BuiltInDefaultPreset.h"

#include <algorithm>

namespace zbd
{
PresetManager::PresetManager (IChainState& c, juce::AudioProcessorValueTreeState& mainTree,
                              FactoryPresetSource factoryPresets)
    : kvb::PresetManager (mainTree), chain (c), factoryPresetSource (std::move (factoryPresets))
{
    auto factory = collectFactoryPresets();
    juce::Logger::writeToLog ("Register factory presets: " + juce::String (factory.size()));

    // addPreset below takes each entry by move, so the front one, lowest in the sort order, is
    // copied here while it is still whole.
    std::unique_ptr<kvb::Preset> first;
    if (! factory.empty())
        first = std::make_unique<kvb::Preset> (factory.front());

    for (auto& p : factory)
        addPreset (std::move (p));
    notifyPresetsListChanged();

    // With no default set by now, the first factory preset takes the role. Its equal is looked up
    // so that the default is the listed object itself; it is added only when no entry matches.
    if (getDefaultPreset() == nullptr && first != nullptr)
    {
        const kvb::Preset copy (*first);
        PresetPtr found;
        for (const auto& [key, entry] : getPresetList())
            if (*entry == copy)
            {
                found = entry;
                break;
            }

        setDefaultPreset (found != nullptr ? found : addPreset (kvb::Preset (copy)));
        juce::Logger::writeToLog ("Default preset: UID = '" + first->uid + "', Name = '" + first->name
                                  + "', Category = '" + first->category + "', Vendor = '" + first->vendor + "'");
        kvb::PresetManager::loadPreset (getDefaultPreset(), nullptr);
    }

    if (getDefaultPreset() == nullptr)
        juce::Logger::writeToLog ("Unknown default preset!!!");

    // Drops whatever the setup above recorded, so the first undo cannot go back past the default
    // preset's load.
    if (tree.undoManager != nullptr)
        tree.undoManager->clearUndoHistory();

    // Set before the getPresetsFolder call below, which resolves the pointer file from this
    // location.
    setFolderLocation (cmn::getUserPresetsFolder().getFullPathName());

    const auto folder = getPresetsFolder();
    if (folder.isDirectory())
        rescanPresetsFolder (folder);
    else
        setUserPresetFolder (getPresetsFolder().getFullPathName());
}

PresetManager::~PresetManager() = default;

bool PresetManager::loadPreset (PresetPtr preset, juce::UndoManager* undoManager)
{
    if (preset == nullptr)
        return false;

    juce::Logger::writeToLog ("Loading preset: " + preset->uid + " " + preset->name);
    return kvb::PresetManager::loadPreset (std::move (preset), undoManager);
}

// A strict order, as std::sort requires: equal fields give false both ways. An empty category
// sorts before a named one, and inside it names run backwards: A and B without category come out
// as B, A, but as A, B under Bass.
bool PresetManager::comparePresets (const kvb::Preset& a, const kvb::Preset& b)
{
    if (a.vendor != b.vendor)
        return a.vendor.compare (b.vendor) < 0;
    if (a.category != b.category)
        return a.category.compare (b.category) < 0;
    if (a.category.isEmpty())
        return a.name.compare (b.name) > 0;
    return a.name.compare (b.name) < 0;
}

void PresetManager::keepValidSorted (std::vector<kvb::Preset>& list)
{
    list.erase (std::remove_if (list.begin(), list.end(),
                                [this] (const kvb::Preset& p) { return ! chain.isValidState (p.getState()); }),
                list.end());
    std::sort (list.begin(), list.end(), comparePresets);
}

std::vector<kvb::Preset> PresetManager::collectFactoryPresets()
{
    std::vector<kvb::Preset> list;
    juce::OwnedArray<kvb::Preset> supplied;

    // When the source answers false, its output is ignored and the embedded preset alone becomes
    // the list.
    if (factoryPresetSource != nullptr && factoryPresetSource (supplied))
    {
        for (auto* p : supplied)
            list.push_back (std::move (*p));
    }
    else
    {
        list.push_back (kvb::Preset::loadFromMemory (kz_assets::builtInDefaultPreset,
                                                     static_cast<size_t> (kz_assets::builtInDefaultPresetSize)));
    }

    for (auto& p : list)
        p.vendor = factoryVendor;

    keepValidSorted (list);
    return list;
}

juce::File PresetManager::getPresetsFolder()
{
    const auto location = getPointerFileLocation();
    const auto defaultFolder = cmn::getUserPresetsFolder();

    if (location.existsAsFile())
    {
        const auto text = location.loadFileAsString();
        // Only absolute text is turned into a path: a file holding just Presets yields an empty
        // File, which the next test rejects.
        const juce::File candidate (juce::File::isAbsolutePath (text) ? text : juce::String());

        if (candidate != juce::File() && candidate != location && candidate.isDirectory())
            return candidate;

        // A pointer to a missing folder gives way to the default folder at its own place.
        if (location == defaultFolder)
            location.deleteFile();
    }

    if (defaultFolder.isDirectory())
        return defaultFolder;

    defaultFolder.createDirectory();
    return defaultFolder;
}

void PresetManager::rescanPresetsFolder (const juce::File& folder)
{
    std::vector<kvb::Preset> found;

    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*" + getPresetFileExtension(),
                                                                juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        {
            auto p = createPresetFromFile (entry.getFile());
            if (p.hasState())
                found.push_back (std::move (p));
        }

    // The predicate is true for an entry equal to no factory preset. User entries thus leave the
    // list before the files found are added, so a preset with an unchanged file is not listed
    // twice.
    const auto factory = collectFactoryPresets();
    removePresets ([&factory] (int, const kvb::Preset& entry)
                   {
                       return std::none_of (factory.begin(), factory.end(),
                                            [&entry] (const kvb::Preset& f) { return entry == kvb::Preset (f); });
                   });

    keepValidSorted (found);
    for (auto& p : found)
        addPreset (std::move (p));

    // Needed again after the additions: removePresets looked for the current and default presets
    // while the user entries were out of the list.
    refindCurrentAndDefault();
    notifyPresetsListChanged();
}

std::unique_ptr<juce::XmlElement> PresetManager::getState()
{
    auto state = chain.createStateXml (true);
    if (state != nullptr)
        cmn::PluginStateManager::stampStateVersion (*state);
    return state;
}

void PresetManager::setState (const juce::XmlElement* element, juce::UndoManager* undoManager)
{
    if (element == nullptr)
        return;

    chain.restoreState (undoManager, *element, cmn::PluginStateManager::readStateVersion (*element), true);
}

std::shared_ptr<void> PresetManager::beginSoundChange (const juce::XmlElement* stateToApply)
{
    // Null stands for undo or redo and has to be handled first, since the steps after it
    // dereference the state.
    if (stateToApply == nullptr)
        return chain.beginQuietChange (nullptr, {});

    if (chain.alreadyPlays (*stateToApply))
        return nullptr;

    return chain.beginQuietChange (stateToApply, cmn::PluginStateManager::readStateVersion (*stateToApply));
}

std::shared_ptr<void> PresetManager::beginUndoOrRedo (const juce::Array<const juce::UndoableAction*>& recordedEdits)
{
    return chain.beginQuietUndo (recordedEdits);
}

void PresetManager::showPresetMessage (const juce::String& title, const juce::String& text, juce::Component* component)
{
    // The message function is empty until setMessageFunction installs one, and calling an empty
    // std::function throws.
    if (component == nullptr || ! showMessage)
        return;

    showMessage (*component, title + "\n" + text);
}

juce::File PresetManager::getPresetFile (const juce::String& vendor, const juce::String& category, const juce::String& name)
{
    const auto safeVendor = cmn::makeSafePathComponent (vendor);
    const auto safeName = cmn::makeSafePathComponent (name);
    const auto safeCategory = cmn::makeSafePathComponent (category);

    // The category is optional, but one that was given and has nothing usable left is refused;
    // otherwise the file would land directly in the vendor's folder.
    if (safeVendor.isEmpty() || safeName.isEmpty() || (category.isNotEmpty() && safeCategory.isEmpty()))
        return {};

    const auto folder = getPresetsFolder();
    auto parent = folder.getChildFile (safeVendor);
    if (safeCategory.isNotEmpty())
        parent = parent.getChildFile (safeCategory);

    const auto file = parent.getChildFile (safeName + getPresetFileExtension());
    return file.isAChildOf (folder) ? file : juce::File();
}

bool PresetManager::saveUserPreset (const juce::String& name, const juce::String& category, juce::Component* component)
{
    juce::Logger::writeToLog ("Saving user preset, name: \"" + name + "\", category: \"" + category + "\"");

    auto state = getState();
    auto preset = std::make_shared<kvb::Preset> (name, getUserVendor(), state.get(), category, juce::File());
    const auto target = getPresetFile (getUserVendor(), category, name);

    // An empty target skips the write. This exit comes before the preset is registered anywhere,
    // so the list and the current preset stay as they were.
    if (target == juce::File() || ! preset->writeToFile (target))
    {
        juce::Logger::writeToLog ("Saving the preset failed: " + target.getFullPathName());
        showPresetMessage ("Preset Save Failure", "Unable to save preset \"" + name + "\"!", component);
        return false;
    }

    // The preset becomes current before the rescan, whose refind searches by uid and can then pick
    // up the entry just written. The load comes last; its null argument selects the main tree's
    // undo manager.
    setExternalPreset (preset);
    setCurrentPreset (preset);
    rescanPresetsFolder (getPresetsFolder());
    loadPreset (preset, nullptr);
    return true;
}

void PresetManager::loadExternalPreset (std::unique_ptr<kvb::Preset> preset, juce::Component* component)
{
    if (preset != nullptr && preset->hasState())
    {
        std::shared_ptr<kvb::Preset> external (std::move (preset));
        setExternalPreset (external);
        loadPreset (external, nullptr);
        return;
    }

    showPresetMessage ("Preset Load Failure", "Unable to load preset!", component);
}
} // namespace zbd
