#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include "platform/Signal.h"

#include <atomic>
#include <forward_list>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace juce
{
class FileChooser;
}

namespace cmn
{
/** How the settings were obtained when the file was loaded. */
enum SettingsLoadState : juce::int32
{
    settingsLoaded = 0,      // the file was good, or there was none and it was created
    settingsFromBackup = 1,  // the file was damaged; the tree comes from the backup copy
    settingsDefaultsOnly = 2 // the file was damaged and no usable backup exists
};

/** The user settings shared by every instance of the product in a process, mirrored in a
    value tree ("GlobalSettings") and kept in one XML file in the maker's folder. Loaded and
    repaired once on construction; every change is reported to the listeners and to
    changeSignal and saved asynchronously on the message thread. A pending change is
    written when the object is destroyed. */
class SettingsFile : public juce::ValueTree::Listener
{
public:
    /** Whether the standalone program's audio page lists every rate and block size a device
        offers, not only the common ones. */
    static inline const juce::Identifier showAllRatesKey { "show_all_audio_device_rates" };

    /** Receives every property change of the settings tree, on the thread that made it. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void settingsChanged (const juce::Identifier& name, const juce::var& value) = 0;
        /** Called after the file was read back into the live tree. */
        virtual void settingsFileReloaded() {}
    };

    /** The process-wide settings object; created and loaded when none is alive. Any thread. */
    static std::shared_ptr<SettingsFile> getInstance();

    /** Loads the file of the maker's folder. Prefer getInstance(): one object per process. */
    SettingsFile();
    ~SettingsFile() override;

    /** The one load: validate, back up or set aside, defaults, theme repair, global scale, save.
        Does nothing when already done. */
    void initialise();

    float getFloat (const juce::Identifier& name, float defaultValue);
    double getDouble (const juce::Identifier& name, double defaultValue);
    /** 0 when absent. */
    int getInt (const juce::Identifier& name);
    /** false when absent. */
    bool getBool (const juce::Identifier& name);
    /** Empty when absent. */
    juce::String getString (const juce::Identifier& name);

    /** The root property; void when absent. */
    juce::var getProperty (const juce::Identifier& name) const;
    /** Sets a root property; listeners and the save run only when the value changed. */
    void setProperty (const juce::Identifier& name, const juce::var& value);
    /** Sets each property the root lacks (a present empty value counts as present). */
    void setDefaultsIfMissing (std::initializer_list<std::pair<juce::Identifier, juce::var>> defaults);

    /** The live tree, for the message thread; other threads go through the accessors here,
        which hold the settings' lock. */
    juce::ValueTree& getTree() noexcept { return tree; }
    juce::ValueTree getColoursTree() const;
    juce::ValueTree getActiveThemesTree() const;
    /** The first stored theme of that name; an invalid tree when there is none. */
    juce::ValueTree getTheme (const juce::String& themeName) const;
    /** Remembers a folder under a key of "RecentPaths"; an empty key is ignored. */
    void setRecentPath (const juce::String& key, const juce::String& path);

    /** Null pointers and listeners already present are ignored. */
    void addListener (Listener* listener);
    /** A notification in progress skips the removed listener; one in progress on another
        thread is waited for, so the listener is never called once this returns. Listeners are
        called under that lock: they must not wait for the message thread. */
    void removeListener (Listener* listener);

    /** Writes the file now, through a temporary file; false (and a log line) when it failed
        or when a damaged file still lies at the target and could not be moved aside. Any thread:
        saves from two threads are written one after the other, each with the tree as it was. */
    bool saveSettings();
    /** Reads the file back into the live tree without writing it; a file that fails the
        file check changes nothing (and is logged). */
    void reloadSettings();

    /** The settings file. */
    const juce::File& getFile() const noexcept { return settingsFile; }

    /** True when the root is "GlobalSettings" with "RecentPaths", "Colours" and "ActiveThemes"
        in this order; "AdvState" and the MIDI port lists may stand among them. */
    static bool isValidSettingsXml (const juce::XmlElement* xml);

    /** False for a display scale that is zero, negative, not a number or absurd (outside 0.25 to 4). */
    static bool isUsableScale (double scale) noexcept { return scale >= 0.25 && scale <= 4.0; }

    //==============================================================================
    /** Something a product attaches to the settings for its own purposes. */
    struct Extension
    {
        virtual ~Extension() = default;
    };

    /** Takes ownership of the extension, replacing any previous one. It is released first
        when the settings object is destroyed, while the settings are still whole. */
    void setExtension (std::unique_ptr<Extension> newExtension) noexcept { extension = std::move (newExtension); }
    Extension* getExtension() const noexcept { return extension.get(); }

    //==============================================================================
    /** Receives the item chosen in a file chooser. */
    using ChoiceCallback = std::function<void (const juce::URL&)>;

    /** Where the one asynchronous file chooser lives while it is open; the completions
        below empty it, which destroys the chooser. */
    std::unique_ptr<juce::FileChooser>& getFileChooserSlot() noexcept { return fileChooser; }

    /** A completion for a chooser of files, for the chooser's launchAsync(). */
    static std::function<void (const juce::FileChooser&)> makeFileCompletion (juce::String recentPathKey, ChoiceCallback callback);
    /** A completion for a chooser of a folder or a file, for the chooser's launchAsync(). */
    static std::function<void (const juce::FileChooser&)> makeFolderOrFileCompletion (juce::String recentPathKey, ChoiceCallback callback);

    /** A file was chosen (an empty URL when the choice was cancelled): when its folder
        exists, the folder is remembered under the key, the callback receives the choice and
        the chooser slot is emptied; otherwise nothing happens. */
    void completeFileChoice (const juce::URL& choice, const juce::String& recentPathKey, const ChoiceCallback& callback);
    /** A folder or a file was chosen (an empty URL when cancelled): the chosen folder, or the
        chosen file's folder, is remembered under the key in every case (an empty path after a
        cancelled choice); a choice that exists goes to the callback; the slot is emptied. */
    void completeFolderOrFileChoice (const juce::URL& choice, const juce::String& recentPathKey, const ChoiceCallback& callback);

    /** The path the damaged file was moved to; empty when none. */
    juce::String damagedFilePath;
    SettingsLoadState loadState = settingsLoaded;

    /** Emitted with the name of every changed property, on the thread that changed it. */
    kvb::Signal<juce::String> changeSignal;

    /** A subscriber's connection to changeSignal, recorded under the key it cares about. */
    struct KeySubscription
    {
        const void* subscriber = nullptr;
        kvb::ScopedConnection connection;
    };
    /** Connections of changeSignal by key; released with the settings object. */
    std::unordered_map<juce::String, std::forward_list<KeySubscription>> keySubscriptions;

    static inline const juce::Identifier rootType { "GlobalSettings" };
    static inline const juce::Identifier recentPathsType { "RecentPaths" };
    static inline const juce::Identifier activeThemesType { "ActiveThemes" };
    static inline const juce::Identifier advStateType { "AdvState" };
    static inline const juce::Identifier midiInputPortsType { "EnabledMidiInputPorts" };
    static inline const juce::Identifier midiOutputPortsType { "EnabledMidiOutputPorts" };

private:
    /** Posts one save at a time to the message thread. The settings may be destroyed on a
        host's thread: detach() waits for a save the message thread has begun, and no posted
        save starts after it. */
    class AsyncSettingsSaver
    {
    public:
        explicit AsyncSettingsSaver (SettingsFile& owner);
        /** Posts a save unless one is pending. Any thread. */
        void trigger();
        bool isPending() const noexcept { return shared->pending.load(); }
        void cancel() noexcept { shared->pending.store (false); }
        /** Called first by the owner's destructor. */
        void detach();

    private:
        struct Shared
        {
            std::mutex lock; // held through a save that a posted message runs
            SettingsFile* owner = nullptr;
            std::atomic<bool> pending { false };
        };
        std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    };

    void savePostedChanges();

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void noteChange();

    std::unique_ptr<juce::XmlElement> readXml (const juce::File& file) const;
    bool backupDamagedFile();
    void applyDefaults();
    void checkThemes();
    void applyGlobalScale();

    bool initialised = false;
    std::unique_ptr<Extension> extension;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // Set while a damaged file lies at the target because moving it aside failed; nothing
    // is written over it until it has been moved.
    bool damagedFileAtTarget = false;
    // A plug-in's processors are built on the host's thread while the plug-in's own message
    // thread saves: the tree and the flags below are touched under treeLock, always taken
    // before listenerLock. fileLock keeps one save's snapshot and write together.
    juce::CriticalSection fileLock;
    juce::CriticalSection treeLock;
    juce::CriticalSection listenerLock;
    juce::ListenerList<Listener> listeners;
    juce::File settingsFile;
    juce::ValueTree tree { rootType };
    bool ownChange = false;
    bool reloading = false;
    AsyncSettingsSaver saver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

/** The 95 printable ASCII characters, from space to tilde in code order; filled when the
    program starts. */
const juce::String& getPrintableCharacterSet();
/** Fills the printable character set; done once at start-up, and repeating it changes nothing. */
void initPrintableCharacterSet();
} // namespace cmn
