/*
 * Keeps the preset list, the current preset with its dirty flag and the two A/B sides, and runs
 * loads and A/B changes as undoable actions. A load goes through loadPreset into a
 * LoadPresetAction, whose inner undo manager records the edits, so the outer one sees a single
 * step; an A/B switch wraps such a load once more. Presets are matched by uid, not by pointer,
 * because list entries can be replaced or removed while undo steps still hold the old records.
 */
#include "core/PresetManager.h"
#include "platform/AppFolders.h"

#include <utility>

namespace kvb
{
//==============================================================================
/** While it lives, the dirty flag's changes are not told: whoever holds it tells the flag once
    it is done. */
class PresetManager::HeldNotifications
{
public:
    // A count instead of a flag lets holders nest; setDirty notifies again only once it is back at
    // zero.
    explicit HeldNotifications (PresetManager& m) : manager (m) { ++manager.notificationsHeld; }
    ~HeldNotifications() { --manager.notificationsHeld; }

private:
    PresetManager& manager;
    JUCE_DECLARE_NON_COPYABLE (HeldNotifications)
};

//==============================================================================
class PresetManager::LoadPresetAction : public juce::UndoableAction
{
public:
    // Members are initialised in the order of their declaration: state and the uids are read from
    // the two records before these are moved into loadedRecord and previousRecord, which are
    // declared last.
    LoadPresetAction (PresetManager& m, PresetPtr loaded, PresetPtr previous, bool applySound)
        : manager (m),
          state (applySound && loaded->hasState() ? std::make_unique<juce::XmlElement> (*loaded->getState()) : nullptr),
          previousUid (previous != nullptr ? previous->uid : juce::String()),
          loadedUid (loaded->uid),
          loadedRecord (std::move (loaded)),
          previousRecord (std::move (previous))
    {
    }

    bool perform() override
    {
        // Read again on each redo, so undo returns to the flag as it stood just before this run.
        previousDirty = manager.isDirty();
        const auto gone = manager.hasLeftTheList (loadedUid);

        {
            // Only the swap of the graph falls between two blocks: the new nodes are built before
            // the sound fades, and whoever hears of the load hears of it once the sound is back.
            const auto first = innerUndoManager == nullptr;
            const auto change = first ? (state != nullptr ? manager.beginSoundChange (state.get()) : nullptr)
                                      : (innerUndoManager->canRedo() ? manager.beginUndoOrRedo (edits) : nullptr);
            const HeldNotifications held (manager);
            manager.setCurrentPreset (currentFor (loadedUid, loadedRecord));

            if (first)
            {
                innerUndoManager = std::make_unique<juce::UndoManager> (30000, 30);
                manager.setState (state.get(), innerUndoManager.get());
                // The load's one transaction: what its undo and redo step back and forth. They
                // hold the load from now on, so its copy of the state goes.
                innerUndoManager->getActionsInCurrentTransaction (edits);
                state.reset();
            }
            else
            {
                innerUndoManager->redo();
                forgetEditsIfCleared();
            }

            // Written after the edits, so whatever they did to the flag is overwritten: a load
            // ends clean, unless the preset has been deleted and its sound now stands as changes
            // of the default.
            manager.dirty = gone;
        }

        manager.notifyDirtyStateChanged();
        manager.notifyCurrentPresetChanged();
        manager.refreshHost();
        return true;
    }

    bool undo() override
    {
        const auto gone = manager.hasLeftTheList (previousUid);

        {
            const auto change = innerUndoManager != nullptr && innerUndoManager->canUndo() ? manager.beginUndoOrRedo (edits) : nullptr;
            const HeldNotifications held (manager);
            manager.setCurrentPreset (currentFor (previousUid, previousRecord));
            // If the earlier preset was clean but has since been deleted, previousDirty is false
            // and gone is true, so the default comes back marked as changed.
            manager.dirty = previousDirty || gone;

            if (innerUndoManager != nullptr)
            {
                innerUndoManager->undo();
                forgetEditsIfCleared();
            }

            // The graph's own steps may have cleaned the flag on the way back.
            if (gone && ! manager.isDirty())
                manager.dirty = true;
        }

        manager.notifyDirtyStateChanged();
        manager.notifyCurrentPresetChanged();
        manager.refreshHost();
        return true;
    }

    int getSizeInUnits() override { return 500; }

private:
    // An edit that failed to step makes the undo manager drop them all.
    void forgetEditsIfCleared()
    {
        // When neither undo nor redo is possible the history has been cleared and its actions
        // deleted, so the pointers in edits would dangle.
        if (! innerUndoManager->canUndo() && ! innerUndoManager->canRedo())
            edits.clear();
    }

    // A preset from outside the list stays current under its own name. One that has left the
    // list (deleted) is never current again: its sound comes back as changes of the default.
    PresetPtr currentFor (const juce::String& uid, const PresetPtr& record) const
    {
        // The list's entry wins over the record held here, so a preset reloaded as a new object
        // under the same uid is the one made current.
        if (auto entry = manager.findListEntry (uid))
            return entry;
        if (manager.hasLeftTheList (uid))
            return manager.getDefaultPreset();
        return record;
    }

    PresetManager& manager;
    std::unique_ptr<juce::XmlElement> state;
    std::unique_ptr<juce::UndoManager> innerUndoManager;
    juce::Array<const juce::UndoableAction*> edits; // owned by innerUndoManager
    bool previousDirty = false;
    juce::String previousUid, loadedUid;
    PresetPtr loadedRecord, previousRecord;
};

//==============================================================================
class PresetManager::SwitchABStatesAction : public juce::UndoableAction
{
public:
    // Building the action already writes to the sides: the current state and dirty flag are stored
    // in the side being left. It has to be built right before it is performed.
    explicit SwitchABStatesAction (PresetManager& m)
        : manager (m), wasB (m.bActive)
    {
        auto& active = wasB ? manager.bSide : manager.aSide;
        auto& other = wasB ? manager.aSide : manager.bSide;

        active.snapshot = manager.snapshotCurrentState();
        if (active.snapshot == nullptr)
            return;
        active.dirty = manager.isDirty();

        // keepCopy shares equal copies, so switching back and forth without changes does not pile
        // up states in the undo history.
        sourceCopy = manager.keepCopy (*active.snapshot);
        // On the first switch the other side is still empty and starts as a clone, so both sides
        // hold the same state until one is changed.
        if (other.snapshot == nullptr)
        {
            other.snapshot = std::make_unique<Preset> (active.snapshot->clone());
            other.dirty = active.dirty;
        }
        targetCopy = manager.keepCopy (*other.snapshot);
        targetDirty = other.dirty;
    }

    bool perform() override
    {
        if (targetCopy == nullptr || sourceCopy == nullptr)
            return false;

        if (innerUndoManager == nullptr)
        {
            innerUndoManager = std::make_unique<juce::UndoManager> (30000, 30);
            // Giving the load an undo manager of its own makes it part of this action instead of a
            // separate step in the tree's history. The snapshot carries the preset's uid, so a
            // listed preset becomes current as its list entry while the state comes from the
            // snapshot.
            manager.loadPreset (targetCopy, innerUndoManager.get());
        }
        else
        {
            innerUndoManager->redo();
        }

        manager.bActive = ! wasB;

        // The load shows a freshly loaded preset; a side left with unsaved changes still has them.
        if (targetDirty && ! manager.isDirty())
            manager.setDirty (true);
        return true;
    }

    bool undo() override
    {
        if (innerUndoManager == nullptr || targetCopy == nullptr || sourceCopy == nullptr)
            return false;

        innerUndoManager->undo();
        manager.bActive = wasB;
        return true;
    }

private:
    PresetManager& manager;
    const bool wasB;
    bool targetDirty = false;
    std::unique_ptr<juce::UndoManager> innerUndoManager;
    PresetPtr targetCopy, sourceCopy;
};

//==============================================================================
class PresetManager::SyncABStatesAction : public juce::UndoableAction
{
public:
    // Copies the active side onto the other one. The current state is not touched, so perform and
    // undo only exchange stored snapshots; target points at a side inside the manager.
    explicit SyncABStatesAction (PresetManager& m)
    {
        auto& active = m.bActive ? m.bSide : m.aSide;
        auto& other = m.bActive ? m.aSide : m.bSide;

        active.snapshot = m.snapshotCurrentState();
        if (active.snapshot == nullptr)
            return;
        active.dirty = m.isDirty();

        // An empty other side is filled before oldCopy is taken, so undoing the first sync leaves
        // it equal to the active side, not empty.
        if (other.snapshot == nullptr)
        {
            other.snapshot = std::make_unique<Preset> (active.snapshot->clone());
            other.dirty = active.dirty;
        }

        target = &other;
        oldCopy = std::make_unique<Preset> (*other.snapshot);
        oldDirty = other.dirty;
        newCopy = std::make_unique<Preset> (*active.snapshot);
        newDirty = active.dirty;
    }

    bool perform() override { return set (newCopy.get(), newDirty); }
    bool undo() override { return set (oldCopy.get(), oldDirty); }

private:
    bool set (const Preset* snapshot, bool sideDirty)
    {
        if (target == nullptr || snapshot == nullptr)
            return false;
        target->snapshot = std::make_unique<Preset> (snapshot->clone());
        target->dirty = sideDirty;
        return true;
    }

    ABSide* target = nullptr;
    std::unique_ptr<Preset> newCopy, oldCopy;
    bool newDirty = false, oldDirty = false;
};

//==============================================================================
/** The change of a clean preset to dirty that a control's gesture made; the gesture's own
    parameter changes sit beside it in the same undo step. */
class PresetManager::DirtyFlagAction : public juce::UndoableAction
{
public:
    explicit DirtyFlagAction (PresetManager& m) : manager (m) {}

    bool perform() override { return set (true); }
    bool undo() override { return set (false); }

private:
    bool set (bool flag)
    {
        // Right after a gesture the flag is already set, so the first perform changes nothing;
        // undo and redo are where it flips.
        if (manager.isDirty() != flag)
            manager.setDirty (flag);
        return true;
    }

    PresetManager& manager;
};

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& mainTree)
    : tree (mainTree), processor (mainTree.processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            tree.addParameterListener (ranged->paramID, this);
}

PresetManager::~PresetManager()
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            tree.removeParameterListener (ranged->paramID, this);
}

void PresetManager::parameterChanged (const juce::String&, float) {}

void PresetManager::showPresetMessage (const juce::String&, const juce::String&, juce::Component*) {}

bool PresetManager::loadPreset (PresetPtr preset, juce::UndoManager* undoManager)
{
    if (preset == nullptr)
        return false;

    // Passing null means the tree's undo manager, not a load without undo.
    if (undoManager == nullptr)
        undoManager = tree.undoManager;

    const bool undoable = undoManager != nullptr && getCurrentPreset() != nullptr;
    performDirectlyOrUndoable (std::make_unique<LoadPresetAction> (*this, std::move (preset), getCurrentPreset(), loadsApplySound),
                               undoable, undoManager);
    return true;
}

void PresetManager::performDirectlyOrUndoable (std::unique_ptr<juce::UndoableAction> action, bool undoable,
                                               juce::UndoManager* um)
{
    if (undoable && um != nullptr)
    {
        // The new transaction keeps the action apart from earlier edits, and release hands it to
        // the undo manager. On the direct path the action dies on return, along with any inner
        // undo manager.
        um->beginNewTransaction();
        um->perform (action.release());
    }
    else
    {
        action->perform();
    }
}

// The index is a position in key order, not a key: with keys 0, 1 and 1000, index 2 gives the
// entry under 1000.
PresetManager::PresetPtr PresetManager::getPresetAt (int index) const
{
    if (index < 0 || index >= getNumPresets())
        return nullptr;
    return std::next (presets.begin(), index)->second;
}

PresetManager::PresetPtr PresetManager::getPresetByKey (int key) const
{
    const auto found = presets.find (key);
    return found != presets.end() ? found->second : nullptr;
}

int PresetManager::getCurrentPresetIndex() const
{
    const auto current = getCurrentPreset();
    if (current == nullptr)
        return 0;

    int index = 0;
    for (const auto& [key, p] : presets)
    {
        if (p->uid == current->uid)
            return index;
        ++index;
    }
    return 0;
}

PresetManager::PresetPtr PresetManager::findListEntry (const juce::String& uid) const
{
    for (const auto& [key, p] : presets)
        if (p->uid == uid)
            return p;
    return nullptr;
}

bool PresetManager::hasLeftTheList (const juce::String& uid) const
{
    // Both tests are needed: of two entries sharing a uid, one may have been removed while the
    // other still stands.
    return leftUids.count (uid) != 0 && findListEntry (uid) == nullptr;
}

PresetManager::PresetPtr PresetManager::findPresetByUid (const juce::String& uid) const
{
    if (auto p = findListEntry (uid))
        return p;
    return defaultPreset;
}

PresetManager::PresetPtr PresetManager::addPreset (Preset preset)
{
    const auto found = vendorOrder.find (preset.vendor);
    const int base = found != vendorOrder.end() ? found->second : 0;

    // The walk starts where the last one of this base stopped, so adding a folder of presets
    // does not walk all the earlier ones again for each.
    auto& firstUntaken = takenFromBaseUpTo.try_emplace (base, base).first->second;
    // With base 1000 and keys 1000 and 1001 taken by it, the walk starts at 1002, puts the preset
    // there and moves the start to 1003. A key ahead may be taken from another base, so the loop
    // still checks each one.
    int key = firstUntaken;
    auto next = presets.lower_bound (key);
    for (; next != presets.end() && next->first == key; ++next)
        ++key;
    firstUntaken = key + 1;

    auto entry = std::make_shared<const Preset> (std::move (preset));
    presets.emplace_hint (next, key, entry);
    leftUids.erase (entry->uid);
    return entry;
}

void PresetManager::removePresets (const std::function<bool (int, const Preset&)>& shouldRemove)
{
    for (auto it = presets.begin(); it != presets.end();)
    {
        if (! shouldRemove (it->first, *it->second))
        {
            ++it;
            continue;
        }

        // A freed key reopens the range of each base whose walk has passed it. With the start at
        // 1003, removing key 1000 moves it back to 1000, so the next preset of that base fills the
        // gap.
        for (auto& [base, firstUntaken] : takenFromBaseUpTo)
            if (base <= it->first && it->first < firstUntaken)
                firstUntaken = it->first;
        leftUids.insert (it->second->uid);
        it = presets.erase (it);
    }
}

void PresetManager::refindCurrentAndDefault()
{
    // The held pointers are swapped for the list's present objects with the same uid; where there
    // is none, the old record is kept.
    if (defaultPreset != nullptr)
        if (auto entry = findListEntry (defaultPreset->uid))
            defaultPreset = entry;

    if (auto current = getCurrentPreset())
        if (auto entry = findListEntry (current->uid))
            setCurrentPreset (entry);
}

void PresetManager::setDirty (bool isNowDirty)
{
    dirty = isNowDirty;
    if (notificationsHeld == 0)
        notifyDirtyStateChanged();
}

void PresetManager::markDirty()
{
    // Undoing a load or a gesture changes parameters too; the step itself sets the flag.
    if (auto* um = tree.undoManager; um != nullptr && um->isPerformingUndoRedo())
        return;

    if (! dirty)
        setDirty (true);
}

void PresetManager::addGestureStep (std::unique_ptr<juce::UndoableAction> change, bool presetWasClean)
{
    auto* um = tree.undoManager;
    // The caller says whether the preset was clean before the gesture; only a gesture that turned
    // it dirty gets a flag action.
    const auto madeDirty = presetWasClean && dirty;
    if (um == nullptr || um->isPerformingUndoRedo() || (change == nullptr && ! madeDirty))
        return;

    um->beginNewTransaction();
    if (change != nullptr)
        um->perform (change.release());
    // Undo runs a transaction backwards: the flag is cleared first, and the parameter change that
    // follows leaves it clear, since markDirty ignores changes made while the undo manager is
    // stepping.
    if (madeDirty)
        um->perform (new DirtyFlagAction (*this));
}

void PresetManager::refreshHost()
{
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3 && juce::PluginHostType().isAbletonLive())
        return;

    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void PresetManager::selectAdjacentPreset (bool next)
{
    const int size = getNumPresets();
    if (size == 0)
        return;

    const int currentIndex = getCurrentPresetIndex();
    int i = currentIndex + (next ? 1 : -1);
    // Wraps at both ends: of 5 presets, next from index 4 gives 5 and then 0, previous from index
    // 0 gives -1 and then 4.
    while (i < 0)
        i += size;
    while (i >= size)
        i -= size;

    // Only a list of one entry wraps onto the same index, and it is not loaded again. With no
    // current preset, index 0 is just a placeholder and the load goes ahead.
    if (getCurrentPreset() != nullptr && i == currentIndex)
        return;

    loadPreset (getPresetAt (i), nullptr);
}

PresetManager::PresetPtr PresetManager::keepCopy (const Preset& preset)
{
    // The copy drops the extra info, so it is made before comparing: the kept copies have none
    // either. The uid and file are tested separately because operator== leaves them out.
    Preset copy (preset);
    for (auto& kept : recentCopies)
        if (auto held = kept.lock(); held != nullptr && held->uid == copy.uid && held->file == copy.file && *held == copy)
            return held;

    auto made = std::make_shared<const Preset> (std::move (copy));
    // Slots are reused in turn and hold weak references, so overwriting one only ends the sharing;
    // the actions keep their copies alive.
    recentCopies[nextCopySlot++ % recentCopies.size()] = made;
    return made;
}

std::unique_ptr<Preset> PresetManager::snapshotCurrentState()
{
    const auto current = getCurrentPreset();
    if (current == nullptr)
        return nullptr;

    auto snapshot = std::make_unique<Preset> (current->clone());
    snapshot->setState (getState());
    return snapshot;
}

void PresetManager::switchABStates()
{
    performDirectlyOrUndoable (std::make_unique<SwitchABStatesAction> (*this),
                               getCurrentPreset() != nullptr, tree.undoManager);
}

void PresetManager::syncABStates()
{
    performDirectlyOrUndoable (std::make_unique<SyncABStatesAction> (*this), true, tree.undoManager);
}

void PresetManager::restorePresetState (const juce::XmlElement* element, bool applySound)
{
    // loadPreset passes this flag to the action it builds; the setter puts the old value back on
    // each return path.
    const juce::ScopedValueSetter<bool> sound (loadsApplySound, applySound);

    if (element == nullptr || ! element->hasTagName ("Preset_State"))
    {
        if (defaultPreset != nullptr)
            loadPreset (defaultPreset, nullptr);
        return;
    }

    auto record = std::make_shared<Preset>();
    record->readXml (element->getChildByName ("Preset"), true);
    externalPreset = record;

    // A record that could not be read is not loaded, so the current preset stays as it was.
    if (record->hasState())
        loadPreset (record, nullptr);

    // The load has just set the flag, so the saved value has to be written after it; a missing
    // attribute counts as clean.
    dirty = element->getIntAttribute ("preset_dirty", 0) != 0;
    notifyDirtyStateChanged();
}

std::unique_ptr<juce::XmlElement> PresetManager::createPresetStateXml() const
{
    const auto current = getCurrentPreset();
    if (current == nullptr)
        return nullptr;

    auto e = std::make_unique<juce::XmlElement> ("Preset_State");
    e->setAttribute ("preset_dirty", isDirty() ? 1 : 0);
    if (auto presetXml = current->createXml())
        e->addChildElement (presetXml.release());
    return e;
}

juce::File PresetManager::getPointerFileLocation() const
{
    if (folderLocation.isEmpty())
        return {};
    return AppFolders::getUserConfigFolder().getChildFile (folderLocation);
}

bool PresetManager::setUserPresetFolder (const juce::String& path, juce::Component* component)
{
    if (path.isEmpty())
        return false;

    // The default folder and the pointer share one path: it holds either a folder or a text file
    // naming the folder chosen instead.
    const auto pointer = getPointerFileLocation();
    const juce::File chosen (juce::File::isAbsolutePath (path) ? path : juce::String());

    // Choosing the default folder itself removes the pointer: it must never point at itself.
    if (chosen != juce::File() && chosen == pointer && pointer.existsAsFile())
        pointer.deleteFile();

    if (chosen == juce::File() || chosen.existsAsFile() || ! chosen.createDirectory().wasOk())
    {
        showPresetMessage ("Presets Folder", "The folder \"" + path + "\" cannot be used for presets!", component);
        return false;
    }

    if (pointer != juce::File() && chosen != pointer)
    {
        // A default folder with content is left in place; something then exists at the path, and
        // no pointer is written.
        if (pointer.existsAsFile() || (pointer.isDirectory() && pointer.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0))
            pointer.deleteRecursively();

        if (! pointer.exists() && pointer.create().wasOk())
            pointer.replaceWithText (path, false, false, "\r\n");
    }

    rescanPresetsFolder (chosen);
    return true;
}

bool PresetManager::savePresetAs (const juce::File& target)
{
    auto state = getState();
    // With no file given, the uid is derived from name and vendor alone. writeToFile then sets the
    // path and stores that uid, so reading the file back gives the same uid as the preset made
    // current here.
    auto preset = std::make_shared<Preset> (target.getFileNameWithoutExtension(), userVendor, state.get(),
                                            juce::String(), juce::File());
    if (! preset->writeToFile (target))
        return false;

    externalPreset = preset;
    loadPreset (preset, nullptr);
    rescanPresetsFolder (getPresetsFolder());
    return true;
}
} // namespace kvb
