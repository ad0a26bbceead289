/*
 * Runs the settings store against real files in a temporary configuration folder: the check on
 * loading, backup and damaged copies, saving, reloading, themes, scales, file choosers and use
 * from two threads. A change enters the live tree at once, while its save is posted to the message
 * thread. A test therefore dispatches messages, calls saveSettings or destroys the object before
 * it expects the change in the file, and then loads a second object to see what was stored. Text
 * compared byte for byte shows whether a file was written at all.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/settings/AppDataFileOptions.h"
#include "app/settings/SettingsFile.h"
#include "tests/support/AtOnce.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/settings/SettingsTestSupport.h"
#include "ui/look/BuiltInThemes.h"
#include "ui/look/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Settings values are attributes of the root and the sections are its children. Nothing is
// escaped, so callers pass text that is already XML. The lines end in a bare LF while the store
// writes CR LF, so a file that still equals this text has not been saved over.
juce::String settingsXml (const juce::String& children, const juce::String& rootAttributes = {},
                          const juce::String& rootTag = "GlobalSettings")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + " " + rootAttributes + ">" + children
           + "</" + rootTag + ">\n";
}

// The three sections the check insists on, in the order it insists on: the case table below shows
// a missing one and a swapped pair being refused.
const juce::String required = "<RecentPaths/><Colours/><ActiveThemes/>";

class SettingsFileTest : public ::testing::Test
{
protected:
    // Must stay the first member: members are initialised in the order they are declared, and both
    // paths below are built from this folder.
    kztest::TempConfigFolder config;
    juce::File settingsPath = config.getMakerFolder().getChildFile ("Korvane-Zembrik_plugin.config");
    juce::File backupPath { settingsPath.getFullPathName() + "_bak" };

    void writeSettings (const juce::String& text)
    {
        ASSERT_TRUE (config.getMakerFolder().createDirectory().wasOk());
        // The null line ending makes JUCE write the text as it stands. With its default, LF would
        // become CR LF and the byte comparisons in the tests would fail.
        ASSERT_TRUE (settingsPath.replaceWithText (text, false, false, nullptr));
    }

    // Makes a new object each time and so really reads the disk, unlike getInstance, which hands
    // out the living shared object.
    std::unique_ptr<cmn::SettingsFile> load() { return std::make_unique<cmn::SettingsFile>(); }

    juce::File damaged (int n) const
    {
        // The first copy has no number: 0 gives ".settings_damaged" and 1 gives
        // ".settings_damaged_1".
        return config.getMakerFolder().getChildFile (n == 0 ? ".settings_damaged" : ".settings_damaged_" + juce::String (n));
    }

    bool fileOnDiskIsValid() const
    {
        // A file that is missing or cannot be parsed gives a null pointer, which goes to the same
        // check as any document.
        auto xml = juce::parseXML (settingsPath);
        return cmn::SettingsFile::isValidSettingsXml (xml.get());
    }
};
} // namespace

TEST_F (SettingsFileTest, FileLivesInTheMakersFolderOfTheConfigurationFolder)
{
    EXPECT_EQ (cmn::makeAppDataFileOptions ("_plugin", ".config").getDefaultFile(), settingsPath);
    // The extension is given without its dot here and with it above; the resulting names have
    // exactly one dot either way.
    EXPECT_EQ (cmn::makeAppDataFileOptions ("_log", "log").getDefaultFile(),
               config.getMakerFolder().getChildFile ("Korvane-Zembrik_log.log"));

    auto settings = load();
    EXPECT_EQ (settings->getFile(), settingsPath);
    // There was no file before this load. A first start counts as loaded, not as damaged, and
    // writes the file at once.
    EXPECT_TRUE (settingsPath.existsAsFile());
    EXPECT_EQ (settings->loadState, cmn::settingsLoaded);
}

// Each case is loaded twice after a good load has left a backup holding view_mode 7.
TEST_F (SettingsFileTest, FileCheckDecidesBetweenFileBackupAndDamagedCopies)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool valid;
    };

    // The numbers tell the sources apart: 3 can only come from the file under test and 7 only from
    // the backup.
    const Case cases[] = {
        { "required children", settingsXml (required, "view_mode=\"3\""), true },
        { "AdvState anywhere", settingsXml ("<RecentPaths/><AdvState/><Colours/><ActiveThemes/><AdvState/>", "view_mode=\"3\""), true },
        { "MIDI port lists", settingsXml (required + "<EnabledMidiInputPorts><MidiPort Name=\"a\" Port=\"0\"/></EnabledMidiInputPorts>"
                                              "<EnabledMidiOutputPorts/>", "view_mode=\"3\""), true },
        { "Colours before RecentPaths", settingsXml ("<Colours/><RecentPaths/><ActiveThemes/>", "view_mode=\"3\""), false },
        { "missing ActiveThemes", settingsXml ("<RecentPaths/><Colours/>", "view_mode=\"3\""), false },
        { "root of different case", settingsXml (required, "view_mode=\"3\"", "globalSettings"), false },
        { "extra child", settingsXml (required + "<Other/>", "view_mode=\"3\""), false },
        { "unparsable", "<GlobalSettings view_mode=\"3\"><RecentPaths", false },
        { "empty file", "", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A folder of its own for each case, so that the names of damaged copies start without a
        // number again. The helpers writeSettings and damaged still use the fixture's folder, so
        // this loop builds its paths itself.
        kztest::TempConfigFolder caseConfig;
        settingsPath = caseConfig.getMakerFolder().getChildFile ("Korvane-Zembrik_plugin.config");
        backupPath = juce::File (settingsPath.getFullPathName() + "_bak");
        const auto folder = caseConfig.getMakerFolder();

        const auto good = settingsXml (required, "view_mode=\"7\"");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (settingsPath.replaceWithText (good, false, false, nullptr));
        EXPECT_EQ (load()->loadState, cmn::settingsLoaded);
        // The backup is the file as it was read, byte for byte, and not the completed version that
        // loading writes back.
        EXPECT_EQ (backupPath.loadFileAsString(), good);

        // The first round's load has repaired the file, so the same text is planted again. The
        // second damaged copy must get the next name and leave the first one alone, since either
        // may hold the user's only data.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            ASSERT_TRUE (settingsPath.replaceWithText (c.text, false, false, nullptr));
            auto settings = load();

            if (c.valid)
            {
                EXPECT_EQ (settings->loadState, cmn::settingsLoaded);
                EXPECT_EQ (settings->getInt ("view_mode"), 3);
                EXPECT_EQ (backupPath.loadFileAsString(), c.text);
                EXPECT_TRUE (settings->damagedFilePath.isEmpty());
                EXPECT_FALSE (folder.getChildFile (".settings_damaged").exists());
            }
            else
            {
                const auto expectedDamaged = folder.getChildFile (round == 0 ? ".settings_damaged" : ".settings_damaged_1");
                EXPECT_EQ (settings->loadState, cmn::settingsFromBackup);
                EXPECT_EQ (settings->getInt ("view_mode"), 7);
                EXPECT_EQ (settings->damagedFilePath, expectedDamaged.getFullPathName());
                EXPECT_EQ (expectedDamaged.loadFileAsString(), c.text);
                EXPECT_EQ (backupPath.loadFileAsString(), good); // a damaged load never refreshes the backup
            }

            // Rewritten at once, in every case.
            auto xml = juce::parseXML (settingsPath);
            EXPECT_TRUE (cmn::SettingsFile::isValidSettingsXml (xml.get()));
        }
    }
}

TEST_F (SettingsFileTest, DamagedFileWithoutUsableBackupLeavesDefaults)
{
    struct Case
    {
        const char* name;
        bool writeBackup;
        juce::String backupText;
    };
    const Case cases[] = { { "no backup", false, {} },
                           { "invalid backup", true, settingsXml ("<Colours/>", "view_mode=\"7\"") } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Remains of the previous case would blur this one: its backup could be used, and its
        // damaged copy would satisfy the existence check even if this load had moved nothing.
        backupPath.deleteFile();
        damaged (0).deleteFile();
        writeSettings (settingsXml ("<Wrong/>", "view_mode=\"3\""));
        if (c.writeBackup)
        {
            ASSERT_TRUE (backupPath.replaceWithText (c.backupText, false, false, nullptr));
        }

        auto settings = load();
        EXPECT_EQ (settings->loadState, cmn::settingsDefaultsOnly);
        // 0 is neither the 3 of the damaged file nor the 7 of the refused backup, so no value has
        // leaked from a file that failed the check.
        EXPECT_EQ (settings->getInt ("view_mode"), 0);
        EXPECT_EQ (settings->getString ("theme_name"), "Default");
        EXPECT_TRUE (damaged (0).existsAsFile());
        EXPECT_TRUE (fileOnDiskIsValid());
    }
}

TEST_F (SettingsFileTest, DamagedFileThatCannotBeMovedAsideIsNeverOverwritten)
{
    const auto damagedText = settingsXml ("<Wrong/>", "view_mode=\"3\"");
    writeSettings (damagedText);
    // A non-empty folder where the damaged copy would go makes the move fail.
    ASSERT_TRUE (damaged (0).getChildFile ("occupied").create().wasOk());

    // Installed before loading, because both messages are written by the load itself: one from the
    // attempt to move the file and one from the save that is then refused.
    kztest::CapturingLogger log;
    auto settings = load();

    EXPECT_EQ (settings->loadState, cmn::settingsDefaultsOnly);
    EXPECT_EQ (settings->getString ("theme_name"), "Default");
    EXPECT_EQ (settingsPath.loadFileAsString(), damagedText);
    EXPECT_TRUE (log.contains ("Could not move the damaged settings file"));
    EXPECT_TRUE (log.contains ("Failed to save the settings file"));

    // The live settings accept the change although the save it posts is refused. The 5 waits in
    // memory and reaches the disk with the first save that succeeds, further down.
    settings->setProperty ("view_mode", 5);
    kztest::dispatchPendingMessages(); // the posted save
    EXPECT_EQ (settingsPath.loadFileAsString(), damagedText);

    // Once the way is clear, the next save moves the damaged file aside first.
    ASSERT_TRUE (damaged (0).deleteRecursively());
    EXPECT_TRUE (settings->saveSettings());
    EXPECT_EQ (damaged (0).loadFileAsString(), damagedText);
    EXPECT_EQ (settings->damagedFilePath, damaged (0).getFullPathName());
    EXPECT_TRUE (fileOnDiskIsValid());
    EXPECT_EQ (load()->getInt ("view_mode"), 5);
}

TEST_F (SettingsFileTest, FailedSaveIsLogged)
{
    // The maker's folder is a plain file: nothing can be written inside it.
    ASSERT_TRUE (config.getMakerFolder().replaceWithText ("not a folder", false, false, nullptr));

    kztest::CapturingLogger log;
    // Loading finds no settings and tries to write the defaults straight away, so the failure is
    // in the log before the test asks for a save.
    auto settings = load();
    EXPECT_TRUE (log.contains ("Failed to save the settings file " + settingsPath.getFullPathName()));
    EXPECT_FALSE (settings->saveSettings());
    EXPECT_EQ (settings->getString ("default_font"), "Inter"); // the tree works all the same
}

// Two programs on a fresh machine (the standalone and a DAW) save the shared settings while the
// maker's folder is not there yet: whichever makes it first, both saves succeed. The folder made
// by the other one between a look and the making once failed a save, and lost its change.
TEST_F (SettingsFileTest, TwoSavesIntoAFolderBeingMadeBothSucceed)
{
    // Two objects in one process stand for the two programs. They live through all the rounds;
    // only the folder is deleted, so each round starts with both of them having to make it.
    auto first = load();
    auto second = load();
    int failed = 0;
    for (int round = 0; round < 300; ++round)
    {
        ASSERT_TRUE (config.getMakerFolder().deleteRecursively());
        bool ok[2] = { false, false };
        // Each side writes its own element, so the results need no lock, and both sides have
        // finished by the time they are read.
        kztest::runBothAtOnce ([&] (int side) { ok[side] = (side == 0 ? *first : *second).saveSettings(); });
        // Adds 0, 1 or 2 for a round. Counting instead of stopping at the first failure shows how
        // often the two saves collide.
        failed += (ok[0] ? 0 : 1) + (ok[1] ? 0 : 1);
    }
    EXPECT_EQ (failed, 0) << "saves into a folder the other save was making failed";
    EXPECT_TRUE (fileOnDiskIsValid());
}

TEST_F (SettingsFileTest, DefaultsFillMissingAndEmptyValuesButKeepStoredOnes)
{
    // The three states a value can have: view_scale is absent, theme_name is present but empty,
    // and default_font and view_mode are set. Loading fills the first two and leaves the third
    // alone.
    writeSettings (settingsXml (required, "theme_name=\"\" default_font=\"Mono\" view_mode=\"2\""));
    auto settings = load();

    EXPECT_EQ (settings->getInt ("view_mode"), 2);
    EXPECT_EQ (settings->getDouble ("view_scale", 0.0), 1.0);
    EXPECT_EQ (settings->getString ("theme_name"), "Default");
    EXPECT_EQ (settings->getString ("default_font"), "Mono");
    EXPECT_TRUE (settings->getBool ("show_all_audio_device_rates"));

    // Getters never create keys.
    EXPECT_FALSE (settings->getBool ("native_window"));
    // The fallback is only returned, not stored, as the tree checks below confirm. A stored
    // fallback would end up in the user's file merely because somebody asked.
    EXPECT_EQ (settings->getFloat ("pb", 4.5f), 4.5f);
    EXPECT_FALSE (settings->getTree().hasProperty ("native_window"));
    EXPECT_FALSE (settings->getTree().hasProperty ("pb"));

    // setDefaultsIfMissing leaves a present empty value alone.
    settings->setProperty ("lsdid", "");
    // Loading treats an empty value as missing, as with theme_name above, but this call looks only
    // at whether the key exists. So lsdid keeps its empty text and just refresh_param_tree is
    // added.
    settings->setDefaultsIfMissing ({ { "lsdid", "x" }, { "refresh_param_tree", true } });
    EXPECT_EQ (settings->getString ("lsdid"), "");
    EXPECT_TRUE (settings->getBool ("refresh_param_tree"));

    // Written values read back typed.
    kztest::dispatchPendingMessages(); // the posted save
    auto reread = load();
    // The file holds nothing but text: the double comes back as "1.0" and the true flag as "1",
    // and the typed getters convert them when asked.
    EXPECT_EQ (reread->getString ("view_scale"), "1.0");
    EXPECT_EQ (reread->getString ("show_all_audio_device_rates"), "1");
    EXPECT_TRUE (reread->getBool ("refresh_param_tree"));
}

TEST_F (SettingsFileTest, UnusableScalesNeverReachTheDisplay)
{
    // The list covers zero, a negative number, text, values too large and too small, and nan. The
    // last needs care in any range check: it is neither below a minimum nor above a maximum, so
    // two plain comparisons would let it pass.
    const char* cases[] = { "0", "-2", "abc", "1e9", "0.1", "nan" };
    for (auto* text : cases)
    {
        SCOPED_TRACE (text);
        writeSettings (settingsXml (required, juce::String ("view_scale=\"") + text + "\" global_scale=\"" + text + "\""));
        // Starts from 2 so that a scale of 1 afterwards proves that loading set it; a load that
        // merely ignored the bad value would leave 2.
        juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);

        auto settings = load();
        EXPECT_EQ (settings->getFloat ("view_scale", 1.0f), 1.0f);
        EXPECT_EQ (settings->getFloat ("global_scale", 1.0f), 1.0f);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    }

    writeSettings (settingsXml (required, "view_scale=\"1.5\" global_scale=\"1.25\""));
    auto settings = load();
    EXPECT_EQ (settings->getFloat ("view_scale", 1.0f), 1.5f);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);
    // The desktop is one object for the whole process, so a scale left at 1.25 would carry over
    // into later tests.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

TEST_F (SettingsFileTest, ScaleLoadedOnAnotherThreadReachesTheDisplayOnTheMessageThread)
{
    writeSettings (settingsXml (required, "global_scale=\"1.25\""));
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    std::unique_ptr<cmn::SettingsFile> settings;
    std::thread host ([&] { settings = load(); });
    // After the join the load is complete and the pointer may be read here. A scale that is still
    // 1 now means the change was handed on to the message thread, and the loop below has to run
    // for it to take effect.
    host.join();

    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f) << "not from the loading thread";
    EXPECT_TRUE (kztest::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getGlobalScaleFactor() == 1.25f; }));
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

//==============================================================================
TEST_F (SettingsFileTest, LoadingNotifiesNobodyAndTheFirstChangeNotifiesAndSaves)
{
    struct Recorder : cmn::SettingsFile::Listener
    {
        juce::StringArray names;
        juce::var lastValue;
        void settingsChanged (const juce::Identifier& name, const juce::var& value) override
        {
            names.add (name.toString());
            lastValue = value;
        }
    };

    // The empty theme_name forces loading to fill in a default. That alters the tree, yet it must
    // neither be announced nor schedule a save.
    writeSettings (settingsXml (required, "theme_name=\"\""));
    auto settings = load();
    Recorder recorder;
    settings->addListener (&recorder);
    // Adding the same listener again has no effect: the lists below hold each name once, and a
    // single removal is enough to silence it.
    settings->addListener (&recorder);
    juce::StringArray signalled;
    kvb::ScopedConnection connection = settings->changeSignal.connect ([&] (juce::String n) { signalled.add (n); });

    // With the file gone, a save still waiting in the queue would give itself away by making it
    // again.
    ASSERT_TRUE (settingsPath.deleteFile());
    kztest::dispatchPendingMessages(); // the posted save
    EXPECT_FALSE (settingsPath.exists()); // no save was scheduled by loading
    EXPECT_TRUE (recorder.names.isEmpty());

    settings->setProperty ("view_mode", 1);
    settings->setProperty ("view_mode", 1); // unchanged: nobody hears of it
    // Written straight into the subtree and not through setProperty, and still announced, under
    // the bare property name with nothing to say which section it belongs to.
    settings->getActiveThemesTree().setProperty ("second", "Light", nullptr);

    EXPECT_EQ (recorder.names, juce::StringArray ({ "view_mode", "second" }));
    EXPECT_EQ (recorder.lastValue.toString(), "Light");
    EXPECT_EQ (signalled, juce::StringArray ({ "view_mode", "second" }));
    EXPECT_FALSE (settingsPath.exists());

    kztest::dispatchPendingMessages(); // the posted save
    EXPECT_EQ (load()->getInt ("view_mode"), 1);

    settings->removeListener (&recorder);
    settings->setProperty ("view_mode", 2);
    EXPECT_EQ (recorder.names.size(), 2);
}

// An editor removes its listener first thing in its destructor, on the message thread, while a
// host thread may be changing a setting. Each round the listener's call holds on until its owner
// has gone on past removeListener (or 200 ms pass): a call still running then would reach an
// editor being destroyed.
TEST_F (SettingsFileTest, ListenerRemovedWhileAnotherThreadNotifiesIsNotCalledOnceRemoved)
{
    struct Owner : cmn::SettingsFile::Listener
    {
        std::atomic<bool> inCall { false }, removed { false };
        std::atomic<int> callsAfterRemoval { 0 };
        void settingsChanged (const juce::Identifier&, const juce::var&) override
        {
            // Runs on the host thread. If removeListener waits for a running call, the owner
            // cannot set removed in the meantime: the loop uses up its 200 ms and counts nothing.
            // If removeListener returned early, removed would turn true during the loop and the
            // call would be counted.
            inCall.store (true);
            const auto end = juce::Time::getMillisecondCounter() + 200;
            while (! removed.load() && juce::Time::getMillisecondCounter() < end)
                std::this_thread::yield();
            if (removed.load())
                ++callsAfterRemoval;
            inCall.store (false);
        }
    };

    auto settings = load();
    settings->setProperty ("view_mode", 0);
    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };
    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // Alternates between 0 and 1 because an unchanged value notifies nobody. The first
            // pass writes the 0 that is already there, so the calls start with the second.
            settings->setProperty ("view_mode", i % 2);
            ++changes;
        }
    });

    for (int round = 0; round < 5; ++round)
    {
        Owner owner;
        settings->addListener (&owner);
        // Removal is only worth testing during a call, so the round waits until the listener
        // reports that it is inside one.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
        while (! owner.inCall.load() && juce::Time::getMillisecondCounter() < end)
            std::this_thread::yield();
        EXPECT_TRUE (owner.inCall.load()) << round;
        settings->removeListener (&owner);
        owner.removed.store (true);
        // Two more changes: the second began after the removal, and any call it made has ended.
        const auto changesAtRemoval = changes.load();
        // The counter goes up after a change has returned. If it reads 10 at the removal, the
        // change that makes it 11 may have begun earlier, but the one that makes it 12 cannot
        // have.
        const auto changed = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
        while (changes.load() < changesAtRemoval + 2 && juce::Time::getMillisecondCounter() < changed)
            std::this_thread::yield();
        ASSERT_GE (changes.load(), changesAtRemoval + 2) << "round " << round;
        EXPECT_EQ (owner.callsAfterRemoval.load(), 0) << "round " << round;
        EXPECT_FALSE (owner.inCall.load()) << "round " << round;
    }

    stop.store (true);
    host.join();
    // Delivers the saves posted by the host's changes while the settings object still exists.
    kztest::runMessageLoopFor (20);
}

// A plug-in's processors are made on the host's thread and write their view settings there,
// while the plug-in's own message thread saves what an earlier change scheduled. Every save
// reads a whole tree (ThreadSanitizer reports a save that reads it during a write), and the
// file ends with the last values.
TEST_F (SettingsFileTest, HostThreadChangesWhileTheMessageThreadSavesAllReachTheFile)
{
    auto settings = load();
    // Anything posted by loading is written now, so the text the host thread starts from is not
    // about to change.
    kztest::dispatchPendingMessages();

    // The host thread changes on until the message thread has written 20 different files (the
    // framework's queue serves posted messages until none is left, so the host thread decides).
    std::atomic<bool> done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    // Plain integers are enough: only the host thread touches them while it runs, and this thread
    // reads them after the join.
    int last = 0, saves = 0;
    std::thread host ([&]
    {
        auto previous = settingsPath.loadFileAsString();
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        for (int i = 1; saves < 20 && juce::Time::getMillisecondCounter() < end; ++i)
        {
            // All three values follow from i, so the final file can be checked for a mixture: i =
            // 7 gives mode 7, scale 1.0 + 3 * 0.25 = 1.75 and /tmp/folder7.
            settings->setProperty ("view_mode", i);
            settings->setProperty ("view_scale", 1.0 + (i % 4) * 0.25);
            settings->setRecentPath ("presets", "/tmp/folder" + juce::String (i));
            if (settings->getInt ("view_mode") != i)
                ADD_FAILURE() << "read back " << settings->getInt ("view_mode") << " after writing " << i;
            last = i;

            // The host thread notices a save by the changed text. It may look at any moment, so
            // the validity check also shows that the file is replaced as a whole: one rewritten in
            // place could be caught half done.
            const auto text = settingsPath.loadFileAsString();
            if (text != previous)
            {
                EXPECT_TRUE (fileOnDiskIsValid());
                previous = text;
                ++saves;
            }
        }
        done.store (true);
    });

    // Saves run in this loop, so joining straight away would leave the host thread waiting for
    // files that nobody writes. Its own limit of 20 seconds ends before the 30 given here.
    EXPECT_TRUE (hostDone.runMessageLoopUntilTrue (30000));
    host.join();
    EXPECT_EQ (saves, 20);
    // The last change may have been made after the last save, so its posted save has to run before
    // the file is read again.
    ASSERT_TRUE (kztest::dispatchPendingMessages());

    auto reloaded = load();
    EXPECT_EQ (reloaded->getInt ("view_mode"), last);
    EXPECT_EQ (reloaded->getDouble ("view_scale", 0.0), 1.0 + (last % 4) * 0.25);
    EXPECT_EQ (reloaded->getTree().getChildWithName ("RecentPaths").getProperty ("presets").toString(),
               "/tmp/folder" + juce::String (last));
}

// The last processor of a plug-in can go on the host's thread right after a change, while the
// plug-in's message thread is already saving that change.
TEST_F (SettingsFileTest, DestroyedOnAHostThreadWhileTheMessageThreadSavesLosesNothing)
{
    constexpr int rounds = 200;
    std::atomic<bool> done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    std::thread host ([&]
    {
        for (int round = 1; round <= rounds; ++round)
        {
            // Each round makes a new object on the host thread, changes it and destroys it there.
            // The value differs from the stored one every time, so there is always something to
            // save.
            auto settings = load();
            settings->setProperty ("view_mode", round);

            // Gone while the message thread writes its temporary file, when the round catches it.
            const auto end = juce::Time::getMillisecondCounter() + 200;
            // Temporary files of a save begin with a dot, and seeing one means the message thread
            // is in the middle of writing. A round that misses it gives up after 200 ms, so 200
            // rounds take about 40 seconds at worst, within the 60 allowed below.
            while (config.getMakerFolder().findChildFiles (juce::File::findFiles, false, ".*").isEmpty()
                   && juce::Time::getMillisecondCounter() < end)
                std::this_thread::yield();
        }
        done.store (true);
    });

    EXPECT_TRUE (hostDone.runMessageLoopUntilTrue (60000));
    host.join();
    ASSERT_TRUE (kztest::dispatchPendingMessages());
    EXPECT_EQ (load()->getInt ("view_mode"), rounds);
}

TEST_F (SettingsFileTest, ManyChangesInOneTurnGiveOneWriteWithCrLfLines)
{
    auto settings = load();
    kztest::dispatchPendingMessages(); // the posted save
    // A folder name beyond ASCII comes back whole.
    const auto folder = juce::String (juce::CharPointer_UTF8 ("/some/f\xc3\xb6lder \xe2\x99\xab"));
    const auto before = settingsPath.loadFileAsString();

    for (int i = 1; i <= 10; ++i)
        settings->setProperty ("view_mode", i);
    settings->setRecentPath ("presets", folder);
    // A path without a name has no key to go under; the folder stored just before must come
    // through this call unharmed.
    settings->setRecentPath ({}, "/ignored");

    EXPECT_EQ (settingsPath.loadFileAsString(), before); // nothing written synchronously

    kztest::dispatchPendingMessages(); // the posted save
    {
        // The block ends this second object before the file is deleted, so that it can play no
        // part in whether the file comes back.
        auto reloaded = load();
        EXPECT_EQ (reloaded->getInt ("view_mode"), 10);
        EXPECT_EQ (reloaded->getTree().getChildWithName ("RecentPaths").getProperty ("presets").toString(), folder);
    }

    // The one write covered every change: nothing is left pending.
    ASSERT_TRUE (settingsPath.deleteFile());
    kztest::dispatchPendingMessages(); // the posted save
    EXPECT_FALSE (settingsPath.exists());

    ASSERT_TRUE (settings->saveSettings());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (settingsPath.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("/some/f"));
    EXPECT_TRUE (text.endsWith ("\r\n"));
    int lines = 0;
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            ++lines;
            // Index i - 1 exists because the text begins with the XML declaration, so a line feed
            // cannot be its first character.
            EXPECT_EQ (text[i - 1], '\r') << "line " << lines;
        }
    }
    EXPECT_GT (lines, 10); // wrapped: many lines

    // No temporary files are left behind.
    EXPECT_EQ (config.getMakerFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (config.getMakerFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (SettingsFileTest, ChangeRightBeforeDestructionIsOnDisk)
{
    {
        // The test dispatches no messages, so the posted save never runs and the destructor has to
        // write both changes. That happens once the last shared pointer is gone, at the end of the
        // block.
        auto settings = cmn::SettingsFile::getInstance();
        EXPECT_EQ (cmn::SettingsFile::getInstance(), settings); // one per process while alive
        settings->setProperty ("view_scale", 1.75);
        settings->getColoursTree().removeChild (0, nullptr);
    }

    auto settings = cmn::SettingsFile::getInstance(); // a fresh load
    EXPECT_EQ (settings->getFloat ("view_scale", 1.0f), 1.75f);
    EXPECT_EQ (settings->getColoursTree().getNumChildren(), 3); // the removed theme was restored on load
}

//==============================================================================
namespace
{
juce::String themeXml (const juce::String& name, const juce::String& colours)
{
    return "<Theme theme_name=\"" + name + "\" " + colours + "/>";
}

// Takes the expected colour from a newly made set of built-in themes, so the tests do not repeat
// the palette. The enum value is translated to its property name, such as cr01 for
// toolbarBackground. The result of find is used unchecked, so the key must be in the table.
juce::String builtInColour (const char* theme, ThemeColourId key)
{
    return cmn::BuiltInThemes::createDefaultThemes()
        .getChildWithProperty ("theme_name", theme)
        .getProperty (cmn::ThemeColourTable::find (key)->colourId)
        .toString();
}
} // namespace

TEST_F (SettingsFileTest, ThemeNameFollowsTheActiveThemes)
{
    struct Case
    {
        const char* stored;
        const char* activeThemes;
        const char* expected;
    };
    // The stored name stays only if it is one of the two active themes; otherwise the first active
    // one replaces it. Missing entries count as first Default and second Dark: so Dark alone is
    // kept while Light alone becomes Default. In the last case "Mine" wins although no such theme
    // is stored.
    const Case cases[] = {
        { "", "", "Default" },
        { "Light", "", "Default" },
        { "Dark", "", "Dark" },
        { "Light", "first=\"Dark\" second=\"Light\"", "Light" },
        { "Default", "first=\"Mine\" second=\"Light\"", "Mine" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored) + " / " + c.activeThemes);
        writeSettings (settingsXml (juce::String ("<RecentPaths/><Colours/><ActiveThemes ") + c.activeThemes + "/>",
                                    juce::String ("theme_name=\"") + c.stored + "\""));
        auto settings = load();
        EXPECT_EQ (settings->getString ("theme_name"), c.expected);

        const auto active = settings->getActiveThemesTree();
        // This list is global and is refreshed by each load, with the first and second theme in
        // that order, so it must agree with the tree just read.
        EXPECT_EQ (cmn::activeThemeNames.size(), 2);
        EXPECT_EQ (cmn::activeThemeNames[0], active["first"].toString());
        EXPECT_EQ (cmn::activeThemeNames[1], active["second"].toString());
    }
}

TEST_F (SettingsFileTest, StoredThemesAreCompletedFromTheirBuiltInTwins)
{
    // Dark shows the ways a colour can be unusable: cr01 is all zero, cr02 is empty and cr03 is
    // absent, while cr04 is a real choice. Mine has a name that no built-in theme has, and Default
    // stores nothing but its name.
    writeSettings (settingsXml ("<RecentPaths/><Colours>"
                                + themeXml ("Dark", "cr01=\"00000000\" cr02=\"\" cr04=\"ff123456\" connection_style=\"3\"")
                                + themeXml ("Mine", "cr01=\"00000000\" highlight_syntax=\"0\"")
                                + themeXml ("Default", "")
                                + "</Colours><ActiveThemes/>"));
    auto settings = load();
    const auto colours = settings->getColoursTree();

    // Stored themes keep their places; the missing built-in one is appended.
    ASSERT_EQ (colours.getNumChildren(), 4);
    EXPECT_EQ (colours.getChild (0)["theme_name"].toString(), "Dark");
    EXPECT_EQ (colours.getChild (1)["theme_name"].toString(), "Mine");
    EXPECT_EQ (colours.getChild (2)["theme_name"].toString(), "Default");
    const auto light = colours.getChild (3);
    EXPECT_EQ (light["theme_name"].toString(), "Light");
    for (auto& entry : cmn::ThemeColourTable::getEntries())
        EXPECT_EQ (light[entry.colourId].toString(), juce::String (entry.light)) << entry.colourId;

    const auto dark = settings->getTheme ("Dark");
    // All three unusable forms are filled with the colour of the built-in theme of the same name,
    // not with that of the default theme.
    EXPECT_EQ (dark["cr01"].toString(), builtInColour ("Dark", ThemeColourId::toolbarBackground));
    EXPECT_EQ (dark["cr02"].toString(), builtInColour ("Dark", ThemeColourId::outline));
    EXPECT_EQ (dark["cr03"].toString(), builtInColour ("Dark", ThemeColourId::toolbarText));
    EXPECT_EQ (dark["cr04"].toString(), "ff123456"); // the user's own colour survives
    for (auto& entry : cmn::ThemeColourTable::getEntries())
        EXPECT_TRUE (dark[entry.colourId].toString().isNotEmpty()) << entry.colourId;
    // Built-in twins carry no flags: the missing ones exist with empty values; present ones stay.
    EXPECT_EQ (dark["connection_style"].toString(), "3");
    EXPECT_TRUE (dark.hasProperty ("straight_connections"));
    EXPECT_EQ (dark["straight_connections"].toString(), "");

    const auto mine = settings->getTheme ("Mine");
    EXPECT_EQ (mine["cr01"].toString(), "00000000"); // no twin: colours are left alone
    EXPECT_FALSE (mine.hasProperty ("cr02"));
    EXPECT_FALSE ((bool) mine["straight_connections"]);
    // Unlike its colours, the flags of a theme without a twin do get defaults: this one was not
    // stored and reads 1.
    EXPECT_EQ (mine["connection_style"].toString(), "1");
    EXPECT_FALSE ((bool) mine["square_iolets"]);
    EXPECT_FALSE ((bool) mine["square_object_corners"]);
    EXPECT_FALSE ((bool) mine["object_flag_outlined"]);
    EXPECT_FALSE ((bool) mine["iolet_spacing_edge"]);
    EXPECT_FALSE ((bool) mine["highlight_syntax"]); // stored "0" kept, not the default true

    const auto defaults = settings->getTheme ("Default");
    EXPECT_EQ (defaults["cr08"].toString(), "ff333333");
    // An unknown name gives an invalid tree and not some fallback theme, so callers have to check
    // for it.
    EXPECT_FALSE (settings->getTheme ("Nope").isValid());
}

TEST_F (SettingsFileTest, EmptyColoursReceiveEveryBuiltInTheme)
{
    writeSettings (settingsXml (required));
    auto settings = load();
    // Compares content and order, not identity, so this holds only if no theme is missing, added
    // or moved.
    EXPECT_TRUE (settings->getColoursTree().isEquivalentTo (cmn::BuiltInThemes::createDefaultThemes()));
}

TEST_F (SettingsFileTest, ReloadReadsTheFileWithoutWritingItBack)
{
    struct Recorder : cmn::SettingsFile::Listener
    {
        juce::StringArray names;
        int reloads = 0;
        void settingsChanged (const juce::Identifier& name, const juce::var&) override { names.add (name.toString()); }
        void settingsFileReloaded() override { ++reloads; }
    };

    auto settings = load();
    Recorder recorder;
    settings->addListener (&recorder);

    // Has no theme_name on purpose: loading would fill it in, but a reload takes the file as it
    // is, and the key is gone afterwards.
    const auto edited = settingsXml ("<RecentPaths/><Colours/><ActiveThemes first=\"Light\"/>", "view_mode=\"4\"");
    ASSERT_TRUE (settingsPath.replaceWithText (edited, false, false, nullptr));
    settings->reloadSettings();
    EXPECT_EQ (settings->getInt ("view_mode"), 4);
    EXPECT_FALSE (settings->getTree().hasProperty ("theme_name"));
    EXPECT_EQ (settings->getActiveThemesTree()["first"].toString(), "Light");
    EXPECT_TRUE (recorder.names.contains ("view_mode"));
    EXPECT_EQ (recorder.reloads, 1);
    kztest::dispatchPendingMessages(); // the posted save
    // Had the reload counted as a change, a save would now have rewritten this text with CR LF
    // lines.
    EXPECT_EQ (settingsPath.loadFileAsString(), edited);

    // A reload that changes nothing must not swallow the next real change.
    settings->reloadSettings();
    settings->setProperty ("view_mode", 6);
    kztest::dispatchPendingMessages(); // the posted save
    EXPECT_EQ (load()->getInt ("view_mode"), 6);

    // The first reload after an own change is the echo of that change's write: it reads nothing.
    ASSERT_TRUE (settingsPath.replaceWithText (edited, false, false, nullptr));
    settings->reloadSettings();
    EXPECT_EQ (settings->getInt ("view_mode"), 6);
    // The echo is skipped once only. The file has held 4 since before both calls: the first reload
    // leaves 6 in place, the second reads the file and gives 4.
    settings->reloadSettings();
    EXPECT_EQ (settings->getInt ("view_mode"), 4);

    settings->removeListener (&recorder);
}

TEST_F (SettingsFileTest, ReloadOfADamagedOrForeignFileKeepsTheLiveSettings)
{
    auto settings = load();
    settings->setProperty ("view_mode", 3);
    kztest::dispatchPendingMessages(); // the posted save
    const auto numThemes = settings->getColoursTree().getNumChildren();
    ASSERT_GT (numThemes, 0);

    // An empty file, a truncated one, a wrong root and a proper root that lacks required sections.
    // Each refused text with a value says 5, so a partial takeover would show at once.
    for (auto* text : { "", "<GlobalSettings view_mode=\"5\"", "<Other view_mode=\"5\"/>",
                        "<GlobalSettings view_mode=\"5\"><Colours/></GlobalSettings>" })
    {
        ASSERT_TRUE (settingsPath.replaceWithText (text, false, false, nullptr));
        settings->reloadSettings();
        EXPECT_EQ (settings->getInt ("view_mode"), 3) << text;
        EXPECT_EQ (settings->getColoursTree().getNumChildren(), numThemes) << text;
    }

    // The next change writes the settings that were kept.
    settings->setProperty ("view_mode", 2);
    kztest::dispatchPendingMessages(); // the posted save
    auto reloaded = load();
    EXPECT_EQ (reloaded->getInt ("view_mode"), 2);
    // The themes are counted again because the last refused text had an empty Colours section,
    // which must not have emptied the kept one.
    EXPECT_EQ (reloaded->getColoursTree().getNumChildren(), numThemes);
}

TEST_F (SettingsFileTest, FileChoicesRememberTheirFolderAndEmptyTheChooserSlot)
{
    auto settings = load();
    const auto folder = config.getFolder().getChildFile ("Chosen");
    const auto file = folder.getChildFile ("a.zembrik_preset");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (file.create().wasOk());
    const auto missing = config.getFolder().getChildFile ("Gone").getChildFile ("b.zembrik_preset");
    // A marker that differs from empty text, so that a path left alone can be told from one that
    // was cleared.
    const juce::String unchanged = "before";

    struct Case { const char* what; bool folderOrFile; juce::URL choice; juce::String path; bool called, emptied; };
    // A file choice does nothing unless its folder exists: cancelled or missing, it keeps path and
    // chooser. A folder-or-file choice empties the slot in each case and stores the path even when
    // cancelled, then as empty text. For a file that is not there it stores the parent folder but
    // does not call back.
    const Case cases[] = {
        { "file", false, juce::URL (file), folder.getFullPathName(), true, true },
        { "file cancelled", false, juce::URL(), unchanged, false, false },
        { "file in a missing folder", false, juce::URL (missing), unchanged, false, false },
        { "folder", true, juce::URL (folder), folder.getFullPathName(), true, true },
        { "file of folder-or-file", true, juce::URL (file), folder.getFullPathName(), true, true },
        { "missing file of folder-or-file", true, juce::URL (folder.getChildFile ("none")), folder.getFullPathName(), false, true },
        { "folder-or-file cancelled", true, juce::URL(), "", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings->setRecentPath ("presets", unchanged);
        // Filled again for each case, since an earlier one may have emptied it and an empty slot
        // would then pass for one just cleared.
        settings->getFileChooserSlot() = std::make_unique<juce::FileChooser> ("Choose");
        juce::Array<juce::URL> received;
        const auto callback = [&] (const juce::URL& url) { received.add (url); };

        if (c.folderOrFile)
            settings->completeFolderOrFileChoice (c.choice, "presets", callback);
        else
            settings->completeFileChoice (c.choice, "presets", callback);

        EXPECT_EQ (settings->getTree().getChildWithName ("RecentPaths")["presets"].toString(), c.path);
        EXPECT_EQ (received.size(), c.called ? 1 : 0);
        if (c.called && ! received.isEmpty())
        {
            EXPECT_EQ (received[0], c.choice);
        }
        EXPECT_EQ (settings->getFileChooserSlot() == nullptr, c.emptied);
    }

    // A caller that passed no callback still gets the folder remembered, instead of a throw.
    settings->completeFileChoice (juce::URL (file), "nothing_to_call", {});
    EXPECT_EQ (settings->getTree().getChildWithName ("RecentPaths")["nothing_to_call"].toString(), folder.getFullPathName());
    settings->getFileChooserSlot().reset();
}

TEST_F (SettingsFileTest, ChooserCompletionsFinishTheSharedSettingsChooser)
{
    // The completions are static and find their settings through the shared instance, so an object
    // from load would not be reached. Holding the pointer also keeps the slot reference valid.
    auto settings = cmn::SettingsFile::getInstance();
    auto& slot = settings->getFileChooserSlot();
    int calls = 0;

    // A chooser that was never shown has no result: a cancelled choice.
    slot = std::make_unique<juce::FileChooser> ("Choose");
    cmn::SettingsFile::makeFileCompletion ("presets", [&] (const juce::URL&) { ++calls; }) (*slot);
    EXPECT_NE (slot, nullptr);

    // The chooser passed in is the one the slot owns, and this completion destroys it during the
    // call, so nothing may use it afterwards.
    cmn::SettingsFile::makeFolderOrFileCompletion ("presets", [&] (const juce::URL&) { ++calls; }) (*slot);
    EXPECT_EQ (slot, nullptr);
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (settings->getTree().getChildWithName ("RecentPaths").hasProperty ("presets"));
}

TEST_F (SettingsFileTest, ExtensionIsReleasedFirstWhileTheSettingsAreWhole)
{
    // An extension that stores a value as it goes: the settings must still be there to take it
    // and to write it out.
    struct Recorder : cmn::SettingsFile::Extension
    {
        explicit Recorder (cmn::SettingsFile& s) : settings (s) {}
        // Runs while the settings object is being destroyed and calls back into it, which works
        // only if the extension goes before the tree and before the final save.
        ~Recorder() override { settings.setProperty ("view_mode", 7); }
        cmn::SettingsFile& settings;
    };

    {
        // No messages are dispatched, so the 7 can reach the file only through the save made
        // during destruction.
        auto settings = load();
        settings->setExtension (std::make_unique<Recorder> (*settings));
        EXPECT_NE (settings->getExtension(), nullptr);
    }
    EXPECT_EQ (load()->getInt ("view_mode"), 7);
}

TEST (PrintableCharacterSet, HoldsSpaceToTildeInCodeOrderFromTheStart)
{
    // The first round finds the set ready without any call to fill it. The second follows an
    // explicit initialisation, which must rebuild the set and not append to it, or the length
    // would be 190.
    for (int round = 0; round < 2; ++round)
    {
        const auto& set = cmn::getPrintableCharacterSet();
        // Space is 32 and tilde is 126, so there are 126 - 32 + 1 = 95 characters.
        ASSERT_EQ (set.length(), 95);
        for (int i = 0; i < 95; ++i)
            EXPECT_EQ (set[i], (juce::juce_wchar) (32 + i));
        cmn::initPrintableCharacterSet();
    }
}
