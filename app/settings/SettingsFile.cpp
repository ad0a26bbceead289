/*
 * Holds the program's settings in one value tree and keeps that tree and an XML file in step.
 * Loading checks the file, falls back to a backup and then to defaults, and repairs gaps before
 * listening starts. From then on a change to the tree informs the listeners and posts one save to
 * the message thread, while a reload copies the file into the live tree without scheduling a write
 * of what it read. Locks are taken in the order file, tree, listeners. Code that holds a later one
 * must not ask for an earlier one.
 */
#include "app/settings/SettingsFile.h"
#include "app/settings/AppDataFileOptions.h"
#include "core/XmlValueTree.h"
#include "platform/AppFolders.h"
#include "platform/SharedInstanceHolder.h"
#include "ui/look/BuiltInThemes.h"
#include "ui/look/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace cmn
{
namespace
{
    const juce::Identifier viewModeKey { "view_mode" };
    const juce::Identifier viewScaleKey { "view_scale" };
    const juce::Identifier themeNameKey { "theme_name" };
    const juce::Identifier defaultFontKey { "default_font" };
    const juce::Identifier globalScaleKey { "global_scale" };
    const juce::Identifier firstKey { "first" };
    const juce::Identifier secondKey { "second" };

    // The suffix follows the extension: "a.config" is backed up as "a.config_bak".
    juce::File backupFileFor (const juce::File& f) { return juce::File (f.getFullPathName() + "_bak"); }

    // Line feeds not preceded by a carriage return become CR LF; CR LF and lone CR stay. Bytewise
    // over UTF-8 (both are ASCII) into one buffer: a juce::String looks for its end on every
    // append, quadratic over the whole theme table.
    juce::String withCrLfLineEnds (const juce::String& text)
    {
        const auto* utf8 = text.toRawUTF8();
        std::string result;
        // The 256 extra bytes leave room for added carriage returns; with more line ends than that
        // the string simply grows.
        result.reserve (text.getNumBytesAsUTF8() + 256);
        char previous = 0;
        for (auto* p = utf8; *p != 0; ++p)
        {
            // The text "a\nb\r\nc" becomes "a\r\nb\r\nc": only the first line feed lacks its
            // carriage return.
            if (*p == '\n' && previous != '\r')
                result += '\r';
            result += *p;
            previous = *p;
        }
        return juce::String::fromUTF8 (result.data(), (int) result.size());
    }
} // namespace

//==============================================================================
std::shared_ptr<SettingsFile> SettingsFile::getInstance()
{
    static kvb::SharedInstanceHolder<SettingsFile> holder;
    return holder.lockOrCreate();
}

SettingsFile::SettingsFile()
{
    initialise();
}

SettingsFile::~SettingsFile()
{
    extension.reset();
    // Detaching waits for a posted save that is running and makes later ones do nothing, so none
    // can touch this object while it is being destroyed.
    saver.detach();
    {
        const juce::ScopedLock tl (treeLock);
        tree.removeListener (this);
    }

    // Nothing is lost on exit: a change whose asynchronous save has not run yet is written now.
    if (saver.isPending())
    {
        saver.cancel();
        if (! reloading)
            saveSettings();
    }
}

//==============================================================================
void SettingsFile::initialise()
{
    if (initialised)
        return;
    // Set before the work starts, because applyGlobalScale reads through getFloat, which calls
    // this method again; the second call must return at once.
    initialised = true;

    settingsFile = makeAppDataFileOptions ("_plugin", ".config").getDefaultFile();

    if (settingsFile.getFullPathName().isNotEmpty() && settingsFile.existsAsFile())
    {
        auto xml = readXml (settingsFile);

        if (isValidSettingsXml (xml.get()))
        {
            tree = kvb::valueTreeFromXml (*xml);
            // The backup is refreshed only from a file that has passed the check, so a damaged
            // file cannot replace a good backup.
            const auto backup = backupFileFor (settingsFile);
            if (! settingsFile.copyFileTo (backup))
                juce::Logger::writeToLog ("Could not refresh the settings backup " + backup.getFullPathName());
        }
        else
        {
            // The damaged file is moved away before the save at the end of this method writes to
            // the same path.
            backupDamagedFile();

            const auto backup = backupFileFor (settingsFile);
            auto backupXml = backup.existsAsFile() ? readXml (backup) : nullptr;

            if (isValidSettingsXml (backupXml.get()))
            {
                tree = kvb::valueTreeFromXml (*backupXml);
                loadState = settingsFromBackup;
            }
            else
            {
                loadState = settingsDefaultsOnly;
                // An empty file is created only when the path has been freed. Otherwise the
                // damaged file still lies there and must keep its content.
                if (! damagedFileAtTarget)
                    settingsFile.create();
            }
        }
    }
    else
    {
        settingsFile.create();
    }

    applyDefaults();

    // The order matters: isValidSettingsXml demands these three sections in this sequence, so
    // appending them differently would make the next start reject the saved file.
    for (auto* type : { &recentPathsType, &BuiltInThemes::coloursType, &activeThemesType })
        if (! tree.getChildWithName (*type).isValid())
            tree.appendChild (juce::ValueTree (*type), nullptr);

    checkThemes();
    applyGlobalScale();
    // Saving happens before the listener is attached, so the repairs made above neither schedule a
    // second save nor count as a change by the user.
    saveSettings();

    tree.addListener (this);
}

std::unique_ptr<juce::XmlElement> SettingsFile::readXml (const juce::File& file) const
{
    // Text that is empty or not well-formed gives null, which isValidSettingsXml rejects.
    return juce::parseXML (file.loadFileAsString());
}

bool SettingsFile::isValidSettingsXml (const juce::XmlElement* xml)
{
    if (xml == nullptr || xml->getTagName() != rootType.toString())
        return false;

    static const juce::Identifier required[] = { recentPathsType, BuiltInThemes::coloursType, activeThemesType };
    size_t matched = 0;

    for (auto* child : xml->getChildIterator())
    {
        const auto& tag = child->getTagName();
        // These sections are optional and may stand anywhere between the required ones.
        if (tag == advStateType.toString() || tag == midiInputPortsType.toString() || tag == midiOutputPortsType.toString())
            continue;

        // The count is tested first, so the array is not read past its end when a fourth section
        // turns up. Recent paths, MIDI inputs, colours and active themes in that order pass with
        // three matches; colours in first place fail at once, and so does a repeated section.
        if (matched >= std::size (required) || tag != required[matched].toString())
            return false;
        ++matched;
    }

    // A file that ends early, with two of the three sections for example, is rejected here.
    return matched == std::size (required);
}

bool SettingsFile::backupDamagedFile()
{
    const auto folder = settingsFile.getParentDirectory();
    auto candidate = folder.getChildFile (".settings_damaged");
    // Earlier damaged files are kept: the first is ".settings_damaged", the next
    // ".settings_damaged_1", then ".settings_damaged_2".
    for (int n = 1; candidate.existsAsFile(); ++n)
        candidate = folder.getChildFile (".settings_damaged_" + juce::String (n));

    if (settingsFile.moveFileTo (candidate))
    {
        damagedFilePath = candidate.getFullPathName();
        damagedFileAtTarget = false;
        return true;
    }

    // The damaged file stays where it is and is not written over until it has been moved.
    damagedFileAtTarget = true;
    juce::Logger::writeToLog ("Could not move the damaged settings file " + settingsFile.getFullPathName()
                              + " aside to " + candidate.getFullPathName());
    return false;
}

void SettingsFile::applyDefaults()
{
    const std::pair<const juce::Identifier*, juce::var> defaults[] = {
        { &viewModeKey, 0 },
        { &viewScaleKey, 1.0 },
        { &themeNameKey, "Default" },
        { &defaultFontKey, "Inter" },
        { &showAllRatesKey, true },
    };

    // The test is for empty text, so a property that exists without content gets its default too.
    // A stored 0 reads as "0" and is kept.
    for (auto& [key, value] : defaults)
        if (tree.getProperty (*key).toString().isEmpty())
            tree.setProperty (*key, value, nullptr);

    // A scale that is zero, negative, not a number or absurd never reaches the display.
    if (! isUsableScale (tree.getProperty (viewScaleKey)))
        tree.setProperty (viewScaleKey, 1.0, nullptr);
    // A missing global scale is left missing, since applyGlobalScale reads it as 1.0.
    if (tree.hasProperty (globalScaleKey) && ! isUsableScale (tree.getProperty (globalScaleKey)))
        tree.setProperty (globalScaleKey, 1.0, nullptr);
}

void SettingsFile::checkThemes()
{
    auto active = getActiveThemesTree();
    if (! active.hasProperty (firstKey))
        active.setProperty (firstKey, "Default", nullptr);
    if (! active.hasProperty (secondKey))
        active.setProperty (secondKey, "Dark", nullptr);

    const auto first = active.getProperty (firstKey).toString();
    const auto second = active.getProperty (secondKey).toString();

    // The current theme must be one of the two active ones. With "Default" and "Dark" active, a
    // stored "Blue" falls back to "Default".
    const auto themeName = getString (themeNameKey);
    if (themeName != first && themeName != second)
        tree.setProperty (themeNameKey, first, nullptr);

    while (activeThemeNames.size() < 2)
        activeThemeNames.add ({});
    activeThemeNames.set (0, first);
    activeThemeNames.set (1, second);

    const auto builtIn = BuiltInThemes::createDefaultThemes();
    auto colours = getColoursTree();

    if (colours.getNumChildren() == 0)
    {
        colours.copyPropertiesFrom (builtIn, nullptr);
        // A tree node can have only one parent, so copies are added and the built-in tree stays
        // whole while the loop walks through it.
        for (const auto& theme : builtIn)
            colours.appendChild (theme.createCopy(), nullptr);
        return;
    }

    const auto& nameId = BuiltInThemes::themeName;

    // Themes are matched by name alone. A stored theme with a built-in name keeps its place, and
    // only names that are absent are appended.
    for (const auto& theme : builtIn)
        if (! colours.getChildWithProperty (nameId, theme.getProperty (nameId)).isValid())
            colours.appendChild (theme.createCopy(), nullptr);

    for (auto theme : colours)
    {
        // The twin is the built-in theme of the same name and supplies whatever the stored one
        // lacks. Themes without a twin take the else branch.
        const auto twin = builtIn.getChildWithProperty (nameId, theme.getProperty (nameId));

        if (twin.isValid())
        {
            for (auto& entry : ThemeColourTable::getEntries())
            {
                const juce::Identifier id (entry.colourId);
                const auto text = theme.getProperty (id).toString();
                // A colour is replaced when it is missing, empty or stored as "00000000"; other
                // stored text is kept even where it differs from the built-in theme.
                if (! theme.hasProperty (id) || text.isEmpty() || text == "00000000")
                    theme.setProperty (id, twin.getProperty (id).toString(), nullptr);
            }

            // Flags are filled in only when absent, so a stored choice survives.
            for (auto& flag : BuiltInThemes::getThemeFlags())
                if (! theme.hasProperty (flag.name))
                    theme.setProperty (flag.name, twin.getProperty (flag.name), nullptr);
        }
        else
        {
            // Without a twin only the flags can be completed, from their table defaults; missing
            // colours stay missing.
            for (auto& flag : BuiltInThemes::getThemeFlags())
                if (! theme.hasProperty (flag.name))
                    theme.setProperty (flag.name, juce::String (flag.defaultValue), nullptr);
        }
    }
}

void SettingsFile::applyGlobalScale()
{
    const auto stored = getFloat (globalScaleKey, 1.0f);
    // The number is copied into the posted call below, which therefore does not depend on this
    // object still existing when it runs.
    const auto scale = isUsableScale (stored) ? stored : 1.0f;

    // The desktop belongs to the message thread. A plug-in's settings load on the host's thread,
    // and reaching the desktop from there raced the plug-in's own message thread, which then
    // built a second desktop.
    if (juce::MessageManager::existsAndIsCurrentThread())
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    else
        juce::MessageManager::callAsync ([scale] { juce::Desktop::getInstance().setGlobalScaleFactor (scale); });
}

//==============================================================================
float SettingsFile::getFloat (const juce::Identifier& name, float defaultValue)
{
    return (float) getDouble (name, (double) defaultValue);
}

double SettingsFile::getDouble (const juce::Identifier& name, double defaultValue)
{
    initialise();
    const juce::ScopedLock tl (treeLock);
    // The default is for a missing property only; a stored value is converted as it is, whatever
    // it contains.
    return tree.hasProperty (name) ? (double) tree.getProperty (name) : defaultValue;
}

int SettingsFile::getInt (const juce::Identifier& name)
{
    initialise();
    const juce::ScopedLock tl (treeLock);
    return tree.hasProperty (name) ? (int) tree.getProperty (name) : 0;
}

bool SettingsFile::getBool (const juce::Identifier& name)
{
    initialise();
    const juce::ScopedLock tl (treeLock);
    return tree.hasProperty (name) ? (bool) tree.getProperty (name) : false;
}

juce::String SettingsFile::getString (const juce::Identifier& name)
{
    initialise();
    const juce::ScopedLock tl (treeLock);
    // A missing property gives an empty string, so callers cannot tell it from one stored empty.
    return tree.getProperty (name).toString();
}

juce::var SettingsFile::getProperty (const juce::Identifier& name) const
{
    const juce::ScopedLock tl (treeLock);
    return tree.getProperty (name);
}

void SettingsFile::setProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock tl (treeLock);
    // The tree calls valueTreePropertyChanged within this call, so listeners run on the calling
    // thread with the tree lock held. Setting a value equal to the stored one notifies nobody and
    // saves nothing.
    tree.setProperty (name, value, nullptr);
}

void SettingsFile::setDefaultsIfMissing (std::initializer_list<std::pair<juce::Identifier, juce::var>> defaults)
{
    const juce::ScopedLock tl (treeLock);
    bool anySet = false;
    for (auto& [name, value] : defaults)
    {
        // Only presence counts here: a property stored empty is left alone, unlike in
        // applyDefaults.
        if (! tree.hasProperty (name))
        {
            tree.setProperty (name, value, nullptr);
            anySet = true;
        }
    }

    if (anySet)
        saver.trigger();
}

juce::ValueTree SettingsFile::getColoursTree() const
{
    const juce::ScopedLock tl (treeLock);
    // The result refers to the live section and is not a copy, so editing it changes the settings
    // and sets off a save. The lock covers the lookup, not later use of the result.
    return tree.getChildWithName (BuiltInThemes::coloursType);
}

juce::ValueTree SettingsFile::getActiveThemesTree() const
{
    const juce::ScopedLock tl (treeLock);
    return tree.getChildWithName (activeThemesType);
}

juce::ValueTree SettingsFile::getTheme (const juce::String& themeName) const
{
    const juce::ScopedLock tl (treeLock);
    // The tree lock is taken a second time inside getColoursTree, which works because the lock is
    // re-entrant. An unknown name gives an invalid tree.
    return getColoursTree().getChildWithProperty (BuiltInThemes::themeName, themeName);
}

void SettingsFile::setRecentPath (const juce::String& key, const juce::String& path)
{
    // An empty string cannot serve as a property name, so a caller that passes none has nothing
    // remembered.
    if (key.isEmpty())
        return;
    const juce::ScopedLock tl (treeLock);
    tree.getChildWithName (recentPathsType).setProperty (key, path, nullptr);
}

//==============================================================================
std::function<void (const juce::FileChooser&)> SettingsFile::makeFileCompletion (juce::String recentPathKey, ChoiceCallback callback)
{
    // The closure keeps the key and the callback but no pointer to this object; the instance is
    // looked up when the chooser reports back.
    return [key = std::move (recentPathKey), callback = std::move (callback)] (const juce::FileChooser& chooser)
    {
        getInstance()->completeFileChoice (chooser.getURLResult(), key, callback);
    };
}

std::function<void (const juce::FileChooser&)> SettingsFile::makeFolderOrFileCompletion (juce::String recentPathKey, ChoiceCallback callback)
{
    return [key = std::move (recentPathKey), callback = std::move (callback)] (const juce::FileChooser& chooser)
    {
        getInstance()->completeFolderOrFileChoice (chooser.getURLResult(), key, callback);
    };
}

void SettingsFile::completeFileChoice (const juce::URL& choice, const juce::String& recentPathKey, const ChoiceCallback& callback)
{
    const auto folder = choice.isEmpty() ? juce::File() : choice.getLocalFile().getParentDirectory();
    // A cancelled chooser returns an empty URL, which leaves the folder path empty: nothing is
    // remembered and the callback is not called.
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        return;

    // The folder is stored before the callback runs, so a callback that reads the recent path
    // finds the new one.
    setRecentPath (recentPathKey, folder.getFullPathName());
    // A caller without a callback still gets its folder remembered instead of a throw.
    if (callback)
        callback (choice);
    fileChooser.reset();
}

void SettingsFile::completeFolderOrFileChoice (const juce::URL& choice, const juce::String& recentPathKey, const ChoiceCallback& callback)
{
    const auto chosen = choice.isEmpty() ? juce::File() : choice.getLocalFile();
    // A chosen folder is remembered itself, a chosen file by its parent: the folder "/a/b" and the
    // file "/a/b/c.txt" both store "/a/b".
    const auto folder = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
    setRecentPath (recentPathKey, folder.getFullPathName());

    // The callback needs something that exists, so a name typed for a file that is not there is
    // not passed on.
    if (chosen.getFullPathName().isNotEmpty() && chosen.exists() && callback)
        callback (choice);
    fileChooser.reset();
}

//==============================================================================
void SettingsFile::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    if (listener != nullptr)
        listeners.add (listener);
}

void SettingsFile::removeListener (Listener* listener)
{
    // Waits while another thread is notifying listeners, so once this returns the listener gets no
    // further call.
    const juce::ScopedLock sl (listenerLock);
    listeners.remove (listener);
}

void SettingsFile::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // A change made through getTree() arrives without the tree lock; taking it first keeps
    // the order that setProperty has.
    const juce::ScopedLock tl (treeLock);
    // Changes in nested sections arrive here as well. Listeners receive only the property's name
    // and value, not the section it belongs to.
    const auto value = changedTree.getProperty (property);
    {
        // Under the lock that removeListener takes, so a listener that has removed itself (an
        // editor being destroyed on the message thread) is never called from another thread.
        const juce::ScopedLock sl (listenerLock);
        listeners.call ([&] (Listener& l) { l.settingsChanged (property, value); });
    }
    // The signal goes out after the listener lock has been released but still under the tree lock.
    changeSignal (property.toString());
    noteChange();
}

void SettingsFile::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { noteChange(); }

void SettingsFile::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { noteChange(); }

void SettingsFile::noteChange()
{
    const juce::ScopedLock tl (treeLock);
    // Edits made by reloadSettings come from the file and must not count as changes of this
    // process, or the next reload would be skipped.
    if (! reloading)
        ownChange = true;
    saver.trigger();
}

void SettingsFile::savePostedChanges()
{
    {
        // The lock ends with this block, because saveSettings takes the file lock before the tree
        // lock; calling it with the tree lock held would reverse that order.
        const juce::ScopedLock tl (treeLock);
        if (reloading)
        {
            reloading = false;
            return;
        }
    }
    saveSettings();
}

SettingsFile::AsyncSettingsSaver::AsyncSettingsSaver (SettingsFile& owner)
{
    // The shared block is also held by each posted call, so it outlives the saver until the last
    // of them has run.
    shared->owner = &owner;
}

void SettingsFile::AsyncSettingsSaver::trigger()
{
    // The exchange returns the former state, so ten changes in a row post a single save.
    if (shared->pending.exchange (true))
        return;

    // When it cannot be posted (no message loop), the change stays pending and the destructor
    // writes it.
    juce::MessageManager::callAsync ([s = shared]
    {
        // The lock is held throughout the save, which is what makes detach wait for it.
        const std::lock_guard<std::mutex> saving (s->lock);
        // The owner is tested first, so after a detach the pending flag stays set and the
        // destructor can see it. It is cleared before the save starts, so a change arriving
        // meanwhile posts another one.
        if (s->owner != nullptr && s->pending.exchange (false))
            s->owner->savePostedChanges();
    });
}

void SettingsFile::AsyncSettingsSaver::detach()
{
    const std::lock_guard<std::mutex> saving (shared->lock);
    shared->owner = nullptr;
}

//==============================================================================
bool SettingsFile::saveSettings()
{
    const auto fail = [this] (const juce::String& why)
    {
        juce::Logger::writeToLog ("Failed to save the settings file " + settingsFile.getFullPathName() + ": " + why);
        return false;
    };

    // Held for the whole save, so two threads cannot write or replace the file at the same time.
    const juce::ScopedLock fl (fileLock);
    // Moving the damaged file aside is tried again on each save. Until it succeeds, saving fails
    // and the settings live in memory only.
    if (damagedFileAtTarget && ! backupDamagedFile())
        return fail ("the damaged file there could not be moved aside");

    juce::String xmlText;
    {
        const juce::ScopedLock tl (treeLock);
        // Only the conversion to text needs the tree lock; the slower disk work runs after its
        // release, so readers of settings do not wait for it.
        xmlText = tree.toXmlString();
    }
    const auto text = withCrLfLineEnds (xmlText);

    if (! kvb::AppFolders::makeFolder (settingsFile.getParentDirectory()))
        return fail ("its folder could not be created");

    // The text goes into a separate file that replaces the real one at the end, so a write that
    // breaks off leaves the previous settings intact.
    juce::TemporaryFile temp (settingsFile, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the replacement below; an open file could not
        // be moved on Windows.
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return fail (out.getStatus().getErrorMessage());

        // Written as UTF-8 without conversion of line ends, which withCrLfLineEnds has already
        // settled.
        out.writeText (text, false, false, nullptr);
        out.flush();
        // Write errors such as a full disk show up after the flush, and returning here keeps the
        // incomplete file from replacing the good one.
        if (out.getStatus().failed())
            return fail (out.getStatus().getErrorMessage());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return fail ("the temporary file could not replace it");

    return true;
}

void SettingsFile::reloadSettings()
{
    {
        const juce::ScopedLock tl (treeLock);
        // A change made here since the last check makes this call keep the tree as it is. It also
        // clears the flag, so the following call reads the file unless another change has come in
        // between.
        if (ownChange)
        {
            ownChange = false;
            return;
        }
    }

    // A damaged or foreign file replaces nothing: emptying the live tree would lose every
    // setting with the next save.
    const auto loadedXml = readXml (settingsFile);
    if (! isValidSettingsXml (loadedXml.get()))
    {
        juce::Logger::writeToLog ("Not reloading the settings file " + settingsFile.getFullPathName()
                                  + ": it is not a valid settings file");
        return;
    }

    // Held to the end: the listeners below are called under listenerLock, which comes after it.
    const juce::ScopedLock tl (treeLock);

    // Noted before the tree is touched, to tell a save that was already due from one that the
    // copying below asks for.
    const auto savePending = saver.isPending();
    reloading = true;
    const auto loaded = kvb::valueTreeFromXml (*loadedXml);

    // The live sections are refilled in place and not exchanged, so trees handed out earlier by
    // getColoursTree and its like still refer to the current settings.
    for (auto child : tree)
    {
        const auto source = loaded.getChildWithName (child.getType());
        if (source.isValid())
        {
            child.copyPropertiesAndChildrenFrom (source, nullptr);
        }
        else
        {
            // A section that the file lacks is emptied. As the file has passed the check, this can
            // concern only sections other than the three required ones.
            child.removeAllProperties (nullptr);
            child.removeAllChildren (nullptr);
        }
    }

    // The root's properties are matched to the file as well, and those the file does not have are
    // removed.
    tree.copyPropertiesFrom (loaded, nullptr);

    // What was read is never written back. The flag is cleared here rather than by the next
    // save: a reload that changed nothing schedules no save, and the flag would then swallow
    // the next real change.
    reloading = false;
    // Only a save that the reload itself set off is dropped; one that was due before still runs.
    if (! savePending)
        saver.cancel();

    const juce::ScopedLock sl (listenerLock);
    // Listeners hear of the reload once, after the whole tree is in place, in addition to the
    // calls for single properties that changed.
    listeners.call ([] (Listener& l) { l.settingsFileReloaded(); });
}
//==============================================================================
namespace
{
    juce::String& printableCharacterSet()
    {
        // A static inside the function is created on first use, so it exists when the initialiser
        // below fills it during program start.
        static juce::String set;
        return set;
    }

    // Filled when the program starts, as the module always has.
    [[maybe_unused]] const bool printableCharacterSetFilled = (initPrintableCharacterSet(), true);
} // namespace

const juce::String& getPrintableCharacterSet() { return printableCharacterSet(); }

void initPrintableCharacterSet()
{
    juce::String set;
    set.preallocateBytes (96);
    // Both ends are included, which makes 95 characters from the space to the tilde; with the
    // terminating zero they take the 96 bytes reserved above.
    for (juce::juce_wchar c = 32; c <= 126; ++c)
        set << juce::String::charToString (c);
    // The finished string is assigned in one step, so a repeated call gives the same set and does
    // not append to it.
    printableCharacterSet() = set;
}
} // namespace cmn
