/*
 * Takes presets through XML and files and checks what survives the trip, which damage makes a load
 * come back empty, and what stays on disk when a write fails. The tests build records with
 * makePreset and write below a FolderGuard's folder, so they share no files. A failed load still
 * returns a record by value, which is why results are judged by hasState. The later tests turn to
 * names made into path components, to the lookup of the presets folder inside a TemporaryHome, and
 * to two threads writing into one new folder.
 */
#include "PresetTestSupport.h"
#include "core/Preset.h"
#include "core/StateBlob.h"
#include "core/UserPresetsFolder.h"
#include "tests/support/AtOnce.h"

#include <regex>

namespace
{
// The gain lets two presets of the same name hold different sounds, as 0.5 and 0.9 do in
// EqualityAndCopies.
kvb::Preset makePreset (const juce::String& name, double gain = 0.5)
{
    const auto state = kztest::FakeChain::makeState (gain);
    return kvb::Preset (name, "User", state.get(), "Fuzz", {});
}

// The random Uuid in the name gives each call its own folder, so tests running at the same time in
// several processes do not meet in one.
juce::File tempFolder()
{
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kz_preset_files_" + juce::Uuid().toString());
    f.createDirectory();
    return f;
}

// Removes the folder with its contents at the end of the test, also when a failed ASSERT returns
// early.
struct FolderGuard
{
    juce::File folder = tempFolder();
    ~FolderGuard() { folder.deleteRecursively(); }
};
} // namespace

TEST (PresetFile, WriteThenReadKeepsFieldsAndTakesTheFilePath)
{
    FolderGuard dir;
    auto preset = makePreset ("Lead");
    preset.extraInfo->setAttribute ("note", "kept");
    preset.version = { 1, 2, 3 };

    // Neither "a" nor "b" exists yet, so the write has to make both parent folders.
    const auto file = dir.folder.getChildFile ("a/b/Lead.zembrik_preset");
    ASSERT_TRUE (preset.writeToFile (file));

    const auto back = kvb::Preset::loadFromFile (file);
    ASSERT_TRUE (back.hasState());
    EXPECT_EQ (back.uid, preset.uid);
    EXPECT_EQ (back.name, "Lead");
    EXPECT_EQ (back.vendor, "User");
    EXPECT_EQ (back.category, "Fuzz");
    EXPECT_EQ (back.version, (cmn::VersionNumber { 1, 2, 3 }));
    EXPECT_EQ (back.getExtraInfo().getStringAttribute ("note"), "kept");
    EXPECT_EQ (back.getState()->getStringAttribute ("plugin"), "Korvane-Zembrik");
    EXPECT_EQ (back.file, file);

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The path belongs to the place the file lies in; a stored one would go stale once the file is
    // moved.
    EXPECT_FALSE (kvb::readStateText (bytes.getData(), bytes.getSize()).contains ("preset_file"));
}

TEST (PresetFile, GeneratedUidHasTheGuidFormAndDependsOnThePath)
{
    FolderGuard dir;
    auto xml = makePreset ("NoUid").createXml();
    xml->removeAttribute ("uid");

    const auto first = dir.folder.getChildFile ("one.zembrik_preset");
    const auto second = dir.folder.getChildFile ("sub/two.zembrik_preset");
    ASSERT_TRUE (first.replaceWithText (xml->toString()));
    second.getParentDirectory().createDirectory();
    // Both files hold the same bytes, so a difference between the two uids can come from nothing
    // but the path.
    ASSERT_TRUE (first.copyFileTo (second));

    const auto a = kvb::Preset::loadFromFile (first);
    const auto b = kvb::Preset::loadFromFile (second);
    ASSERT_TRUE (a.hasState()); // plain XML text reads like a blob
    EXPECT_TRUE (std::regex_match (a.uid.toStdString(), std::regex ("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")));
    EXPECT_NE (a.uid, b.uid);
    // Asking again gives the same value, so the uid is repeatable for a file that stays where it
    // is and not random.
    EXPECT_EQ (a.uid, a.getGeneratedUid());
}

TEST (PresetFile, ForeignAndIncompletePresetsHaveNoState)
{
    auto good = makePreset ("P").createXml();

    struct Case
    {
        const char* what;
        // Works on a fresh copy of the intact XML, so damage does not add up from case to case.
        std::function<void (juce::XmlElement&)> damage;
        // The two readers part in one case: with the plugin name "Other", loadFromFile refuses the
        // preset and loadFromMemory accepts it. An empty vendor counts like a missing field for
        // both.
        bool fileReadable, memoryReadable;
    };

    const Case cases[] = {
        { "intact", [] (juce::XmlElement&) {}, true, true },
        { "other product", [] (juce::XmlElement& e) { e.setAttribute ("plugin", "Other"); }, false, true },
        { "no name", [] (juce::XmlElement& e) { e.removeAttribute ("name"); }, false, false },
        { "no vendor", [] (juce::XmlElement& e) { e.setAttribute ("vendor", ""); }, false, false },
        { "no version", [] (juce::XmlElement& e) { e.removeAttribute ("version"); }, false, false },
        { "wrong tag", [] (juce::XmlElement& e) { e.setTagName ("Presets"); }, false, false },
    };

    FolderGuard dir;
    for (const auto& c : cases)
    {
        juce::XmlElement e (*good);
        c.damage (e);
        const auto text = e.toString();
        const auto file = dir.folder.getChildFile ("case.zembrik_preset");
        file.replaceWithText (text);

        EXPECT_EQ (kvb::Preset::loadFromFile (file).hasState(), c.fileReadable) << c.what;
        // The byte count leaves out the closing zero, so the reader has to go by the length it is
        // given.
        EXPECT_EQ (kvb::Preset::loadFromMemory (text.toRawUTF8(), text.getNumBytesAsUTF8()).hasState(), c.memoryReadable) << c.what;
    }
}

TEST (PresetFile, DamagedFilesReadAsNoPreset)
{
    FolderGuard dir;
    const auto file = dir.folder.getChildFile ("p.zembrik_preset");
    ASSERT_TRUE (makePreset ("P").writeToFile (file));

    juce::MemoryBlock good;
    file.loadFileAsData (good);

    // The lengths run from an empty file to one that lacks just its last byte, and none may yield
    // a half-read preset. The subtraction is unsigned and relies on the written file not being
    // empty.
    for (size_t keep : { size_t (0), size_t (4), size_t (10), good.getSize() / 2, good.getSize() - 1 })
    {
        file.replaceWithData (good.getData(), keep);
        EXPECT_FALSE (kvb::Preset::loadFromFile (file).hasState()) << keep;
    }

    EXPECT_FALSE (kvb::Preset::loadFromFile (dir.folder.getChildFile ("missing.zembrik_preset")).hasState());
    EXPECT_FALSE (kvb::Preset::loadFromFile (dir.folder).hasState());
}

TEST (PresetFile, PresetFileAttributeNeverMovesARecordReadFromDisk)
{
    FolderGuard dir;
    const auto elsewhere = dir.folder.getChildFile ("elsewhere.txt");
    // Makes the named path a real file, so the attribute cannot be passed over merely because
    // nothing is there.
    elsewhere.replaceWithText ("x");

    auto xml = makePreset ("P").createXml();
    xml->setAttribute ("preset_file", elsewhere.getFullPathName());
    const auto file = dir.folder.getChildFile ("p.zembrik_preset");
    file.replaceWithText (xml->toString());

    // The path that was read wins over the attribute. Otherwise a later delete through the
    // record's file field would hit a different file.
    EXPECT_EQ (kvb::Preset::loadFromFile (file).file, file);
    EXPECT_EQ (kvb::Preset::fromXml (xml.get())->file, elsewhere); // a paste may name its file
}

TEST (PresetFile, FailedWritesLeaveWhatStandsAtTheTarget)
{
    FolderGuard dir;

    // Without state nothing is written.
    const auto existing = dir.folder.getChildFile ("keep.zembrik_preset");
    existing.replaceWithText ("old");
    kvb::Preset empty;
    EXPECT_FALSE (empty.writeToFile (existing));
    EXPECT_EQ (existing.loadFileAsString(), "old");

    // A folder at the target is never deleted.
    const auto folder = dir.folder.getChildFile ("Lead.zembrik_preset");
    // create also makes the missing parent, which turns Lead.zembrik_preset into a folder with
    // something in it.
    folder.getChildFile ("inside.txt").create();
    // This preset has a state, so the refusals below come from the target and not from the record.
    auto preset = makePreset ("Lead");
    EXPECT_FALSE (preset.writeToFile (folder));
    EXPECT_TRUE (folder.getChildFile ("inside.txt").existsAsFile());

    // A write that cannot complete (here: the temporary file's name is too long) keeps the old file.
    const auto longTarget = dir.folder.getChildFile (juce::String::repeatedString ("n", 236) + ".zembrik_preset");
    {
        // The name has 236 + 15 = 251 characters. That fits the usual Linux limit of 255 bytes,
        // but five more for a temporary name would not. A plain stream writes under the final
        // name, and the block closes it before the preset is written.
        juce::FileOutputStream out (longTarget);
        ASSERT_TRUE (out.openedOk());
        out << "previous content";
    }
    EXPECT_FALSE (preset.writeToFile (longTarget));
    EXPECT_EQ (longTarget.loadFileAsString(), "previous content");
    // The two are the kept file and the long-named one; the folder is not counted. A temporary
    // file left behind would make it three.
    EXPECT_EQ (dir.folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (PresetFile, EqualityAndCopies)
{
    auto a = makePreset ("A");
    a.extraInfo->setAttribute ("x", 1);

    const kvb::Preset copy (a);
    EXPECT_EQ (copy.uid, a.uid);
    EXPECT_EQ (copy.getExtraInfo().getNumAttributes(), 0); // copies drop the extra info
    // The lost attribute is enough to make them unequal, so the extra info takes part in the
    // comparison.
    EXPECT_FALSE (copy == a);

    auto b = makePreset ("A");
    b.extraInfo->setAttribute ("x", 1);
    b.file = juce::File ("/somewhere/else");
    EXPECT_TRUE (a == b); // uid and file are not compared

    const auto c = makePreset ("A", 0.9);
    EXPECT_FALSE (makePreset ("A") == c);
    // A record without state equals nothing, not even another empty one, so == cannot serve as a
    // test for emptiness.
    EXPECT_FALSE (kvb::Preset() == kvb::Preset());

    const auto clone = a.clone();
    // A clone keeps the uid and so still stands for the same preset.
    EXPECT_EQ (clone.uid, a.uid);
    EXPECT_EQ (clone.name, a.name);
}

TEST (PresetFile, SafePathComponents)
{
    struct Case
    {
        const char* in;
        const char* out;
    };

    // Forbidden characters are replaced one for one, so "what?*" ends in two underscores. A name
    // that is just "." or ".." becomes empty, which callers can refuse, while the dots in "..\x"
    // stay because without the separator they are no longer a step up.
    const Case cases[] = {
        { "Lead", "Lead" }, { "a/b", "a_b" }, { "..\\x", ".._x" }, { "..", "" }, { ".", "" },
        { "what?*", "what__" }, { "", "" }, { "Fuzz Tone", "Fuzz Tone" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cmn::makeSafePathComponent (c.in), c.out) << c.in;

    const kztest::TemporaryHome home;
    const auto folder = cmn::getUserPresetsFolder();
    EXPECT_EQ (folder.getFileName(), "Korvane-Zembrik");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Plugin_Presets");
    EXPECT_TRUE (folder.isAChildOf (home.root.getChildFile ("Documents")));

    // Without the variable the user's XDG folder list names the documents folder.
    unsetenv ("XDG_DOCUMENTS_DIR");
    const auto translated = home.root.getChildFile ("Dokumente");
    ASSERT_TRUE (translated.createDirectory().wasOk());
    ASSERT_TRUE (home.root.getChildFile (".config/user-dirs.dirs").create().wasOk());
    // $HOME has to resolve to the temporary home, or the folder found would not lie below
    // "Dokumente" there.
    ASSERT_TRUE (home.root.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    EXPECT_TRUE (cmn::getUserPresetsFolder().isAChildOf (translated));
}

// Two instances (or two programs) save into a category folder that neither finds yet: whichever
// makes the folder first, both saves succeed. The folder made by the other one between a look and
// the making once failed a save ("Unable to save preset").
TEST (PresetFile, TwoWritesIntoAFolderBeingMadeBothSucceed)
{
    FolderGuard dir;
    int failed = 0;
    // A category folder can be missing just once, so each round uses a new one to run the race
    // again.
    for (int round = 0; round < 300; ++round)
    {
        const auto category = dir.folder.getChildFile ("Leads " + juce::String (round));
        // Both records are ready before the threads start, which leaves just the writes to
        // overlap.
        kvb::Preset presets[] = { makePreset ("Side 0"), makePreset ("Side 1") };
        // Each side sets its own element, and both are read after the two sides have finished, so
        // no lock is needed.
        bool ok[2] = { false, false };
        kztest::runBothAtOnce ([&] (int side)
        {
            ok[side] = presets[side].writeToFile (category.getChildFile ("Side " + juce::String (side) + ".zembrik_preset"));
        });
        failed += (ok[0] ? 0 : 1) + (ok[1] ? 0 : 1);
    }
    EXPECT_EQ (failed, 0) << "saves into a folder the other save was making failed";
}
