#pragma once

#include "core/Preset.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <array>
#include <map>
#include <memory>
#include <set>

namespace kvb
{
/** Preset list, current preset, dirty flag and A/B snapshots of one processor. Presets are
    loaded as undoable actions on the main tree's undo manager. Message thread, except
    createPresetStateXml (any thread) and restorePresetState (under the message-thread lock). */
class PresetManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    using PresetPtr = std::shared_ptr<const Preset>;

    /** Told about list, dirty-flag and current-preset changes, on the notifying thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetsListChanged() {}
        virtual void presetDirtyStateChanged() {}
        virtual void currentPresetChanged() {}
    };

    /** Registers as listener of every ranged parameter of the tree's processor. */
    explicit PresetManager (juce::AudioProcessorValueTreeState& mainTree);
    ~PresetManager() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The extension of preset files, with its dot. */
    virtual juce::String getPresetFileExtension() const { return ".kv_preset"; }

    /** Loads a preset: undoable on the given (else the main tree's) undo manager once a
        preset is current, otherwise at once. */
    virtual bool loadPreset (PresetPtr preset, juce::UndoManager* undoManager);

    /** The folder of user preset files. */
    virtual juce::File getPresetsFolder() { return {}; }

    /** Rebuilds the user part of the list from a folder. */
    virtual void rescanPresetsFolder (const juce::File&) { listeners.call ([] (Listener& l) { l.presetsListChanged(); }); }

    virtual void setUserVendor (const juce::String& vendorName) { userVendor = vendorName; }

    /** The current graph state in preset form. */
    virtual std::unique_ptr<juce::XmlElement> getState() { return nullptr; }

    /** Applies a preset's graph state, recording the edits on the given undo manager. */
    virtual void setState (const juce::XmlElement*, juce::UndoManager*) {}

    virtual Preset createPresetFromFile (const juce::File& file) { return Preset::loadFromFile (file); }

    /** Readies a change of the sound by a load (stateToApply, the graph state it applies) or
        by the undo or redo of one (null), and keeps the audio quiet while the returned object
        lives: only the swap itself is made under it. Null when nothing heard would change;
        nothing in the base. */
    virtual std::shared_ptr<void> beginSoundChange (const juce::XmlElement* /*stateToApply*/) { return nullptr; }

    /** As beginSoundChange, for the undo or redo of a load that recorded these graph edits:
        what they bring back is readied before the sound is held out. By default
        beginSoundChange (nullptr). */
    virtual std::shared_ptr<void> beginUndoOrRedo (const juce::Array<const juce::UndoableAction*>& /*recordedEdits*/)
    {
        return beginSoundChange (nullptr);
    }

    /** Shows what the user must know about a failed preset operation; nothing in the base. */
    virtual void showPresetMessage (const juce::String& title, const juce::String& text, juce::Component* component);

    //==============================================================================
    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** The current preset: a list entry, or a preset loaded from outside the list. Safe to
        call from any thread; the record stays alive while the caller holds it. */
    PresetPtr getCurrentPreset() const { return std::atomic_load (&currentPreset); }
    PresetPtr getDefaultPreset() const { return defaultPreset; }
    bool isDirty() const noexcept { return dirty.load(); }
    bool isBStateActive() const noexcept { return bActive; }

    int getNumPresets() const noexcept { return static_cast<int> (presets.size()); }
    PresetPtr getPresetAt (int index) const;

    /** The preset list by key, in ascending key order (message thread). */
    const std::map<int, PresetPtr>& getPresetList() const noexcept { return presets; }

    /** The list entry with the key, or null. */
    PresetPtr getPresetByKey (int key) const;

    /** Keeps a preset from outside the list (pasted or read from a file) alive as the
        external preset; loading it is the caller's next step. */
    void setExternalPreset (std::shared_ptr<Preset> p) { externalPreset = std::move (p); }
    int getCurrentPresetIndex() const;

    /** The first list entry with the uid, else the default preset (possibly null). */
    PresetPtr findPresetByUid (const juce::String& uid) const;

    /** True when a preset with the uid was listed and is not any more (its file was deleted,
        or another presets folder was chosen). */
    bool hasLeftTheList (const juce::String& uid) const;

    /** Adds a preset under the next free key of its vendor's range. */
    PresetPtr addPreset (Preset preset);

    void setDirty (bool isNowDirty);
    /** Sets the dirty flag unless it is set already. Ignored while the main tree's undo
        manager undoes or redoes: each step brings back its own flag (see addGestureStep). */
    void markDirty();

    /** A control's gesture has ended: what it changed (may be null) becomes an undo step of
        its own on the main tree's undo manager. When the gesture made a clean preset dirty,
        the step also holds the flag, so undoing it makes the preset clean again and redoing
        it dirty. Nothing is recorded while that undo manager undoes or redoes. */
    void addGestureStep (std::unique_ptr<juce::UndoableAction> change, bool presetWasClean);

    /** Loads the next or previous list entry, wrapping around. */
    void selectAdjacentPreset (bool next);

    /** The current preset with the current graph state, or null without a current preset. */
    std::unique_ptr<Preset> snapshotCurrentState();

    /** Snapshots the active side with its dirty flag and loads the other side, whose own flag
        is shown again; the first switch starts the other side as a copy. Undoable. */
    void switchABStates();
    /** Copies the active side, its dirty flag too, over the other side. Undoable. */
    void syncABStates();

    /** Restores the preset part of a plug-in state; without one the default preset loads.
        applySound false makes the preset current without building its graph, for a state
        whose own graph is restored right after and replaces it. */
    void restorePresetState (const juce::XmlElement* element, bool applySound = true);

    /** "Preset_State" with the dirty flag and the current preset, or null. Any thread. */
    std::unique_ptr<juce::XmlElement> createPresetStateXml() const;

    /** Makes another folder the user presets folder through the pointer file and rescans.
        False (and reported) when the folder cannot be used. */
    bool setUserPresetFolder (const juce::String& path, juce::Component* component = nullptr);

    /** Saves the current state as a user preset named after the file. */
    bool savePresetAs (const juce::File& file);

    const juce::String& getUserVendor() const noexcept { return userVendor; }

    /** Where the presets folder or its pointer file stands. */
    void setFolderLocation (const juce::String& location) { folderLocation = location; }
    const juce::String& getFolderLocation() const noexcept { return folderLocation; }

    /** The pointer file's place: the folder location resolved against the app-data folder. */
    juce::File getPointerFileLocation() const;

    /** Base keys of vendors in the list; "User" starts at 1000000. */
    static constexpr int userVendorBaseKey = 1000000;

    class LoadPresetAction;
    class SwitchABStatesAction;
    class SyncABStatesAction;
    class DirtyFlagAction;
    class HeldNotifications;

protected:
    /** Removes the list entries not kept by the predicate; current and default are found
        again by uid afterwards. */
    void removePresets (const std::function<bool (int key, const Preset&)>& shouldRemove);

    /** Finds the current and default presets in the list again by uid. */
    void refindCurrentAndDefault();

    void setDefaultPreset (PresetPtr p) { defaultPreset = std::move (p); }
    void setCurrentPreset (PresetPtr p) { std::atomic_store (&currentPreset, std::move (p)); }
    std::shared_ptr<Preset> getExternalPreset() const { return externalPreset; }
    void notifyPresetsListChanged() { listeners.call ([] (Listener& l) { l.presetsListChanged(); }); }
    void notifyDirtyStateChanged() { listeners.call ([] (Listener& l) { l.presetDirtyStateChanged(); }); }
    void notifyCurrentPresetChanged() { listeners.call ([] (Listener& l) { l.currentPresetChanged(); }); }
    void refreshHost();

    /** The list entry with the uid, or null. */
    PresetPtr findListEntry (const juce::String& uid) const;

    juce::AudioProcessorValueTreeState& tree;
    juce::AudioProcessor& processor;

private:
    /** A copy of the preset for the undo history to keep: one it keeps already when that is
        equal (the same side of the A/B comparison, unchanged, switched to again). */
    PresetPtr keepCopy (const Preset& preset);

    void performDirectlyOrUndoable (std::unique_ptr<juce::UndoableAction> action, bool undoable, juce::UndoManager* um);

    /** One side of the A/B comparison: its state when it was left, and whether that state
        differed from the preset it names. */
    struct ABSide
    {
        std::unique_ptr<Preset> snapshot;
        bool dirty = false;
    };

    bool bActive = false;
    ABSide aSide, bSide;
    std::map<int, PresetPtr> presets;
    std::map<juce::String, int> vendorOrder { { "User", userVendorBaseKey } };
    // For each base key a vendor added from: every key from the base up to (not including) the
    // value is taken.
    std::map<int, int> takenFromBaseUpTo;
    juce::String userVendor { "User" };
    // Uids of presets removed from the list and not listed again since.
    std::set<juce::String> leftUids;
    std::shared_ptr<Preset> externalPreset;
    PresetPtr currentPreset;
    juce::ListenerList<Listener> listeners;
    std::atomic<bool> dirty { false };
    // While a load swaps the graph, the dirty flag's changes are told once, after it. Message
    // thread, or under its lock (a host's state load sets the flag there too).
    int notificationsHeld = 0;
    // False while a state restore loads a preset whose graph it restores itself.
    bool loadsApplySound = true;
    PresetPtr defaultPreset;
    juce::String folderLocation;
    // The last copies keepCopy() made. Message thread.
    std::array<std::weak_ptr<const Preset>, 4> recentCopies;
    size_t nextCopySlot = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace kvb
