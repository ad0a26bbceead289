/*
 * Drives the product's preset manager with real files in a temporary home and a fake chain in
 * place of the sound engine. Saves, loads and A/B switches go through the manager, which puts
 * states into the chain and records undo steps in the processor's undo manager. The tests then
 * compare the current name, the dirty flag, the list and the chain's gain, whose value tells one
 * sound from another. Chain and manager refer to each other, so the chain's pointer is set after
 * the manager is made and cleared before it goes. Messages land in a recording dialog, where their
 * text and number can be checked.
 */
#include "PresetTestSupport.h"
#include "core/ProductPresetManager.h"
#include "core/UserPresetsFolder.h"
#include "core/ProgramAdapter.h"

#include <functional>
#include <set>

namespace
{
const juce::String ext = ".zembrik_preset";

// Vendor "Korvane" puts the preset into the key range that starts at 0, ahead of the user presets.
kvb::Preset factoryPreset (const juce::String& name, double gain)
{
    const auto state = kztest::FakeChain::makeState (gain);
    return kvb::Preset (name, "Korvane", state.get(), {}, {});
}

// Counts notices from the manager. A test reads the counts as lower bounds, since one action may
// announce a change more than once.
struct CountingListener : kvb::PresetManager::Listener
{
    void presetsListChanged() override { ++lists; }
    void presetDirtyStateChanged() override { ++dirties; }
    void currentPresetChanged() override { ++currents; }
    int lists = 0, dirties = 0, currents = 0;
};

// The manager is not made in a constructor or SetUp: a test calls make itself, after laying out
// files or choosing a source, because the manager looks at the presets folder while it is being
// made.
class PresetManagerTest : public ::testing::Test
{
protected:
    // Can be called with an empty source to leave out factory presets. The chain's pointer is
    // cleared first, so it does not refer to a manager that the assignment is about to destroy.
    // The message function comes last, so the dialog records nothing from the construction itself.
    void make (zbd::PresetManager::FactoryPresetSource source = defaultSource())
    {
        chain.presetManager = nullptr;
        manager = std::make_unique<zbd::PresetManager> (chain, proc.tree, std::move (source));
        chain.presetManager = manager.get();
        manager->setMessageFunction (dialog.function());
    }

    static zbd::PresetManager::FactoryPresetSource defaultSource()
    {
        return [] (juce::OwnedArray<kvb::Preset>& list)
        {
            // The array owns its elements, so a source hands over an object made with new and must
            // not keep or delete it.
            list.add (new kvb::Preset (factoryPreset ("Default", 0.25)));
            return true;
        };
    }

    // The chain lets go of the manager before the manager is destroyed, so the chain is not left
    // with a dangling pointer.
    void TearDown() override
    {
        chain.presetManager = nullptr;
        manager.reset();
    }

    // The placeholder turns a missing preset into a readable mismatch instead of a crash.
    juce::String currentName() const { return manager->getCurrentPreset() != nullptr ? manager->getCurrentPreset()->name : "<none>"; }

    // Gives "category/name" in list order. A preset without a category starts with the slash, as
    // in "/Default", while one in a category reads "Fuzz/Lead".
    juce::StringArray listNames() const
    {
        juce::StringArray names;
        for (int i = 0; i < manager->getNumPresets(); ++i)
            names.add (manager->getPresetAt (i)->category + "/" + manager->getPresetAt (i)->name);
        return names;
    }

    // Edits the chain first because the save takes the chain's current state; the saved preset is
    // current afterwards. A failed ASSERT leaves just this helper, and the calling test runs on.
    void saveWithGain (const juce::String& name, const juce::String& category, double gain)
    {
        chain.edit (gain);
        ASSERT_TRUE (manager->saveUserPreset (name, category, &parent));
    }

    // This is the default location, where either a folder or a pointer file may stand. The folder
    // really in use is manager->getPresetsFolder().
    juce::File presetsFolder() const { return cmn::getUserPresetsFolder(); }

    // Declared first, so the temporary home is there before the other members are built and goes
    // after them.
    kztest::TemporaryHome home;
    kztest::TreeProcessor proc;
    kztest::FakeChain chain;
    kztest::RecordingDialog dialog;
    juce::Component parent;
    std::unique_ptr<zbd::PresetManager> manager;
};
} // namespace

TEST_F (PresetManagerTest, FactoryPresetIsListedAsDefaultAndLoadedAtOnce)
{
    make();
    ASSERT_EQ (manager->getNumPresets(), 1);
    EXPECT_EQ (manager->getDefaultPreset(), manager->getPresetAt (0));
    EXPECT_EQ (manager->getCurrentPreset(), manager->getDefaultPreset());
    EXPECT_EQ (manager->getDefaultPreset()->vendor, "Korvane");
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.25);
    EXPECT_FALSE (manager->isDirty());
    // The first load leaves no undo step, so a user cannot undo back to a time before there was a
    // preset.
    EXPECT_FALSE (proc.undoManager.canUndo());
    EXPECT_TRUE (presetsFolder().isDirectory());
}

TEST_F (PresetManagerTest, WithoutFactoryPresetsTheBuiltInPassThroughIsTheDefault)
{
    // The braces make an empty function: there is no source to call, which differs from a source
    // that adds nothing.
    make ({});
    ASSERT_EQ (manager->getNumPresets(), 1);
    const auto def = manager->getDefaultPreset();
    EXPECT_EQ (def->name, "Default");
    EXPECT_EQ (def->vendor, "Korvane");
    ASSERT_NE (chain.state, nullptr);
    EXPECT_EQ (chain.state->getNumChildElements(), 3); // input, output and the ignored "ctrl_params"
    EXPECT_EQ (chain.lastVersion, (cmn::VersionNumber { 1, 0, 5 }));
}

TEST_F (PresetManagerTest, InvalidFactoryStatesAreDropped)
{
    make ([] (juce::OwnedArray<kvb::Preset>& list)
          {
              list.add (new kvb::Preset (factoryPreset ("Good", 0.1)));
              auto bad = factoryPreset ("Bad", 0.2);
              // The record keeps its name and vendor and gets a bare element as its state, so it
              // is dropped for the state alone. The good preset beside it has to stay.
              bad.setState (std::make_unique<juce::XmlElement> ("Preset"));
              list.add (new kvb::Preset (std::move (bad)));
              return true;
          });
    EXPECT_EQ (listNames(), juce::StringArray ({ "/Good" }));
}

TEST_F (PresetManagerTest, KeysFollowTheVendorOrder)
{
    make ({});
    for (auto vendor : { "Korvane", "Korvane", "User", "User", "Korvane", "Other" })
    {
        auto p = factoryPreset ("p", 0.5);
        p.vendor = vendor;
        manager->addPreset (std::move (p));
    }

    // Korvane takes 0 (built-in), 1, 2, 3; "Other" has no base and takes the next free key, 4;
    // User starts at 1000000.
    juce::StringArray vendors;
    // getPresetAt follows ascending keys and not the order of adding. "Other" was added last, yet
    // its key 4 puts it before the two user presets at 1000000 and 1000001.
    for (int i = 0; i < manager->getNumPresets(); ++i)
        vendors.add (manager->getPresetAt (i)->vendor);
    EXPECT_EQ (vendors, juce::StringArray ({ "Korvane", "Korvane", "Korvane", "Korvane", "Other", "User", "User" }));
}

// Keys stay the smallest free one from the vendor's base through adds and removals in any mix
// (menus number their items by key, and the search finds its rows by them).
TEST (PresetManagerKeys, EachAddTakesTheSmallestFreeKeyFromItsVendorsBase)
{
    // Uses the base manager, without a factory source or a folder scan, so the keys depend on
    // nothing but the adds and removals below. The using lines make the constructor and
    // removePresets available to the test.
    struct Manager : kvb::PresetManager
    {
        using kvb::PresetManager::PresetManager;
        using kvb::PresetManager::removePresets;
    };

    kztest::TreeProcessor proc;
    Manager manager (proc.tree);
    const auto state = kztest::FakeChain::makeState (0.5);
    // A model of the keys in use, kept beside the manager and changed in step with it.
    std::set<int> taken;
    // The fixed seed repeats the same sequence in each run, so a failing step number can be
    // reached again.
    juce::Random random (20261214);

    for (int step = 0; step < 3000; ++step)
    {
        // About one step in 40 removes presets, some 75 of the 3000, so that gaps keep appearing
        // for later adds to fill.
        if (random.nextInt (40) == 0)
        {
            // As a rescan removes the user presets, or a few scattered ones.
            const int modulus = 1 + random.nextInt (5), remainder = random.nextInt (modulus);
            // Modulus 1 matches all keys, and the second condition then limits the removal to the
            // user range. A larger modulus takes scattered keys from both ranges: modulus 3 with
            // remainder 1 removes 1, 4 and 7, and also 1000000.
            const auto removed = [&] (int key) { return key % modulus == remainder && (modulus > 1 || key >= kvb::PresetManager::userVendorBaseKey); };
            manager.removePresets ([&] (int key, const kvb::Preset&) { return removed (key); });
            // erase returns the iterator after the removed key; stepping on from the erased one
            // would be undefined.
            for (auto it = taken.begin(); it != taken.end();)
                it = removed (*it) ? taken.erase (it) : std::next (it);
            continue;
        }

        static const char* const vendors[] = { "Korvane", "User", "Other" };
        const juce::String vendor = vendors[random.nextInt (3)];
        // Walks up from the vendor's base to the first gap: with 0, 1 and 3 taken, the next
        // "Korvane" or "Other" preset gets 2. At most 3000 adds cannot carry this count from 0
        // into the user range.
        int expected = vendor == "User" ? kvb::PresetManager::userVendorBaseKey : 0;
        while (taken.count (expected) != 0)
            ++expected;
        taken.insert (expected);

        const auto added = manager.addPreset (kvb::Preset ("p" + juce::String (step), vendor, state.get(), {}, {}));
        // Compares the very object that was added, so a wrong key and a different preset under the
        // right key both show.
        ASSERT_EQ (manager.getPresetByKey (expected), added) << "step " << step << ", " << vendor << " expected key " << expected;
    }
    // Equal totals show that no add replaced an earlier preset and no removal took too many or too
    // few.
    EXPECT_EQ ((size_t) manager.getNumPresets(), taken.size());
}

TEST_F (PresetManagerTest, SaveOverwriteSaveAsAndDelete)
{
    make();
    CountingListener listener;
    manager->addListener (&listener);

    // The edit reaches the manager through the chain's pointer and sets the dirty flag, which the
    // save then has to clear.
    chain.edit (0.7);
    ASSERT_TRUE (manager->isDirty());
    ASSERT_TRUE (manager->saveUserPreset ("Lead", "Fuzz", &parent));

    const auto file = presetsFolder().getChildFile ("User/Fuzz/Lead" + ext);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (listNames(), juce::StringArray ({ "/Default", "Fuzz/Lead" }));
    EXPECT_EQ (currentName(), "Lead");
    // The current preset is the list's own entry and not a second record with the same name.
    EXPECT_EQ (manager->getCurrentPreset(), manager->getPresetAt (1));
    EXPECT_FALSE (manager->isDirty());
    EXPECT_GE (listener.lists, 1);

    // Undoing the save's load keeps the saved preset and brings back the dirty flag.
    proc.undoManager.undo();
    EXPECT_EQ (currentName(), "Lead");
    EXPECT_TRUE (manager->isDirty());
    proc.undoManager.redo();
    EXPECT_FALSE (manager->isDirty());

    // Saving again under the same name replaces the file; the list holds it once.
    saveWithGain ("Lead", "Fuzz", 0.9);
    EXPECT_EQ (listNames(), juce::StringArray ({ "/Default", "Fuzz/Lead" }));
    // Reads the file again instead of asking the manager, which proves that the new gain reached
    // the disk.
    EXPECT_DOUBLE_EQ (kztest::FakeChain::gainOf (kvb::Preset::loadFromFile (file).getState()), 0.9);

    // Save as: the name comes from the file name.
    const auto asFile = presetsFolder().getChildFile ("User/Lead Copy" + ext);
    // The file lies directly in "User", so the preset gets no category and is listed as "/Lead
    // Copy", without the extension.
    ASSERT_TRUE (manager->savePresetAs (asFile));
    EXPECT_TRUE (asFile.existsAsFile());
    EXPECT_TRUE (listNames().contains ("/Lead Copy"));
    EXPECT_EQ (currentName(), "Lead Copy");

    // Delete as the browser does: remove the file, load the default, rescan.
    ASSERT_TRUE (asFile.deleteFile());
    // Loaded before the rescan, so the current preset is one that stays. The default comes from
    // the factory source and has no file to lose.
    manager->loadPreset (manager->getDefaultPreset(), nullptr);
    manager->rescanPresetsFolder (manager->getPresetsFolder());
    EXPECT_EQ (listNames(), juce::StringArray ({ "/Default", "Fuzz/Lead" }));
    EXPECT_EQ (currentName(), "Default");
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.25);
    EXPECT_TRUE (dialog.shown.isEmpty());

    // The listener lives on the stack and the manager outlives the test body, so it must be taken
    // off before the function returns.
    manager->removeListener (&listener);
}

TEST_F (PresetManagerTest, NamesNeverSteerThePath)
{
    make();
    const auto outside = home.root.getChildFile ("Documents/Korvane/evil" + ext);

    struct Case
    {
        const char* name;
        const char* category;
        bool saved;
    };

    // A name that turns empty is refused. So is a category of "..", although an empty category is
    // allowed in the first case: a category that was given but comes to nothing does not silently
    // mean "none".
    const Case cases[] = {
        { "../../evil", "", true },   // separators replaced: stays inside
        { "..", "", false },
        { "ok", "..", false },
        { ".", "Fuzz", false },
        { "", "Fuzz", false },
        { "a/b\\c", "x/../y", true },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so the size tells whether this one save reported: once when
        // refused, not at all when saved.
        dialog.shown.clear();
        EXPECT_EQ (manager->saveUserPreset (c.name, c.category, &parent), c.saved) << c.name;
        EXPECT_EQ (dialog.shown.size(), c.saved ? 0 : 1) << c.name;
    }

    EXPECT_FALSE (outside.exists());
    // Searches the whole temporary home, so a stray preset is found wherever in it a name might
    // have led.
    for (const auto& entry : juce::RangedDirectoryIterator (home.root, true, "*" + ext))
        EXPECT_TRUE (entry.getFile().isAChildOf (presetsFolder())) << entry.getFile().getFullPathName();

    // The category "x/../y" becomes the single folder "x_.._y"; the dots remain, but without
    // separators around them they are no step up.
    EXPECT_TRUE (presetsFolder().getChildFile ("User/x_.._y/a_b_c" + ext).existsAsFile());
}

TEST_F (PresetManagerTest, FailedSaveIsReportedAndChangesNothing)
{
    make();
    const auto blocked = presetsFolder().getChildFile ("User/Fuzz/Lead" + ext);
    blocked.createDirectory(); // a folder where the file would go

    // Sets the dirty flag beforehand, so finding it still set after the failed save shows that the
    // unsaved change was not taken for saved.
    chain.edit (0.6);
    EXPECT_FALSE (manager->saveUserPreset ("Lead", "Fuzz", &parent));
    ASSERT_EQ (dialog.shown.size(), 1);
    EXPECT_TRUE (dialog.shown[0].startsWith ("Preset Save Failure\n"));
    EXPECT_EQ (dialog.lastParent, &parent);
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_EQ (currentName(), "Default");
    EXPECT_TRUE (manager->isDirty());
    EXPECT_EQ (manager->getNumPresets(), 1);

    // Without a component nothing can be shown.
    dialog.shown.clear();
    // The blocking folder still stands there, so the save fails for the same reason, now without a
    // message.
    EXPECT_FALSE (manager->saveUserPreset ("Lead", "Fuzz", nullptr));
    EXPECT_TRUE (dialog.shown.isEmpty());
}

TEST_F (PresetManagerTest, OrderAndNextPreviousAcrossVendorsAndCategories)
{
    make();
    saveWithGain ("b", "", 0.1);
    saveWithGain ("a", "", 0.2);
    saveWithGain ("z", "Fuzz", 0.3);
    saveWithGain ("c", "Fuzz", 0.4);
    saveWithGain ("m", "Clean", 0.5);

    // Presets without a category come first, in the order they were saved: "b", then "a".
    // Categories follow by name, and names are sorted inside them, so "Clean" precedes "Fuzz" and
    // "c" precedes "z" although both "Fuzz" and "z" were saved earlier.
    const juce::StringArray expected { "/Default", "/b", "/a", "Clean/m", "Fuzz/c", "Fuzz/z" };
    EXPECT_EQ (listNames(), expected);

    manager->loadPreset (manager->getDefaultPreset(), nullptr);
    juce::StringArray visited;
    // The list has six presets, so starting from the first one, the sixth step wraps round to
    // "Default" and the seventh reaches "b" again.
    for (int i = 0; i < 7; ++i)
    {
        manager->selectAdjacentPreset (true);
        visited.add (currentName());
    }
    EXPECT_EQ (visited, juce::StringArray ({ "b", "a", "m", "c", "z", "Default", "b" }));

    // From "b", the first step back lands on "Default" and the second passes the start to the last
    // entry.
    manager->selectAdjacentPreset (false);
    manager->selectAdjacentPreset (false);
    EXPECT_EQ (currentName(), "z"); // wrapped back over the start
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.3);
}

TEST_F (PresetManagerTest, NextWithOnePresetDoesNothing)
{
    make();
    manager->selectAdjacentPreset (true);
    // The next preset would be the current one itself; loading it would leave an undo step that
    // changes nothing.
    EXPECT_FALSE (proc.undoManager.canUndo());
}

TEST_F (PresetManagerTest, LoadUndoRedo)
{
    make();
    saveWithGain ("Other", "", 0.8);
    manager->loadPreset (manager->getDefaultPreset(), nullptr);
    // An unsaved change on top of the default. The undo below has to bring back this 0.33 with its
    // dirty flag, and not the 0.25 stored in the preset.
    chain.edit (0.33);
    ASSERT_TRUE (manager->isDirty());

    manager->loadPreset (manager->getPresetAt (1), nullptr);
    EXPECT_EQ (currentName(), "Other");
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.8);
    EXPECT_FALSE (manager->isDirty());

    proc.undoManager.undo();
    EXPECT_EQ (currentName(), "Default");
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.33);
    EXPECT_TRUE (manager->isDirty());

    // Taken after the undo, so that restores made by the undo are not counted against the redo.
    const int before = chain.restoreCount;
    proc.undoManager.redo();
    EXPECT_EQ (currentName(), "Other");
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.8);
    EXPECT_EQ (chain.restoreCount, before); // redo replays the edits, it does not read the preset again
}

TEST_F (PresetManagerTest, ExternalPresetStaysCurrentUnderItsOwnName)
{
    make();
    const auto state = kztest::FakeChain::makeState (0.55);
    // The vendor is neither the factory's nor "User", and the preset has no file, so it is current
    // without being in the list.
    auto external = std::make_unique<kvb::Preset> ("From Elsewhere", "Someone", state.get(), "Live", juce::File());
    manager->loadExternalPreset (std::move (external), &parent);

    EXPECT_EQ (currentName(), "From Elsewhere");
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.55);
    const auto presetState = manager->createPresetStateXml();
    ASSERT_NE (presetState, nullptr);
    // The saved state carries the preset itself, so it can be restored although no list entry or
    // file holds it.
    EXPECT_EQ (presetState->getChildByName ("Preset")->getStringAttribute ("name"), "From Elsewhere");

    // A rescan does not take it away.
    manager->rescanPresetsFolder (manager->getPresetsFolder());
    EXPECT_EQ (currentName(), "From Elsewhere");

    // Undo returns to the default preset.
    proc.undoManager.undo();
    EXPECT_EQ (currentName(), "Default");

    // A preset without state is reported and changes nothing.
    manager->loadExternalPreset (std::make_unique<kvb::Preset>(), &parent);
    // A null pointer is reported just like a record without state, which gives the two equal
    // messages below.
    manager->loadExternalPreset (nullptr, &parent);
    EXPECT_EQ (dialog.shown, juce::StringArray ({ "Preset Load Failure\nUnable to load preset!", "Preset Load Failure\nUnable to load preset!" }));
    EXPECT_EQ (currentName(), "Default");
}

// A preset whose file was deleted never becomes current again: undo, redo and an A/B switch
// back to a snapshot of it bring its sound as changes of the default preset. A preset that was
// never listed (read from elsewhere) comes back under its own name.
TEST_F (PresetManagerTest, APresetThatLeftTheListNeverBecomesCurrentAgain)
{
    make();
    saveWithGain ("Lead", "", 0.8);
    // Keeps the record, whose file and uid are still needed after the list has dropped it.
    const auto lead = manager->getCurrentPreset();
    manager->switchABStates(); // both sides hold Lead's sound; B active
    // Side B now plays the default at 0.25, while A's snapshot still holds Lead at 0.8.
    manager->loadPreset (manager->getDefaultPreset(), nullptr);

    // Deleted as the preset bar does it: the file goes, then the folder is rescanned.
    ASSERT_TRUE (lead->file.deleteFile());
    manager->rescanPresetsFolder (manager->getPresetsFolder());
    ASSERT_FALSE (listNames().contains ("/Lead"));

    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* current;
        bool dirty;
        double gain;
    };
    // The steps build on one another and must stay in this order. A gain of 0.8 is Lead's sound:
    // it may return, but under the name "Default" and marked dirty, because it differs from that
    // preset. A gain of 0.25 is the default's own sound and therefore clean. The second undo goes
    // back to before the default was loaded on B, when Lead was still current there.
    const Step steps[] = {
        { "switch to A, a snapshot of Lead", [this] { manager->switchABStates(); }, "Default", true, 0.8 },
        { "undo the switch", [this] { proc.undoManager.undo(); }, "Default", false, 0.25 },
        { "undo the load on B", [this] { proc.undoManager.undo(); }, "Default", true, 0.8 },
        { "redo the load on B", [this] { proc.undoManager.redo(); }, "Default", false, 0.25 },
        { "redo the switch", [this] { proc.undoManager.redo(); }, "Default", true, 0.8 },
    };
    for (const auto& s : steps)
    {
        s.action();
        EXPECT_EQ (currentName(), s.current) << s.what;
        EXPECT_EQ (manager->isDirty(), s.dirty) << s.what;
        EXPECT_DOUBLE_EQ (chain.getGain(), s.gain) << s.what;
        // Checked after each step, because neither undo nor redo may bring the deleted preset back
        // into the list.
        EXPECT_TRUE (manager->hasLeftTheList (lead->uid)) << s.what;
    }

    const auto state = kztest::FakeChain::makeState (0.55);
    manager->loadExternalPreset (std::make_unique<kvb::Preset> ("From Elsewhere", "Someone", state.get(), "", juce::File()), &parent);
    manager->loadPreset (manager->getDefaultPreset(), nullptr);
    // Takes back the load of the default. The external preset was never listed and so cannot have
    // left the list, which lets it become current again and clean.
    proc.undoManager.undo();
    EXPECT_EQ (currentName(), "From Elsewhere");
    EXPECT_FALSE (manager->isDirty());
}

TEST_F (PresetManagerTest, ABSwitchSyncAndUndo)
{
    make();
    chain.edit (0.6);

    manager->switchABStates(); // B starts as a copy of A, unsaved changes included
    EXPECT_TRUE (manager->isBStateActive());
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.6);
    EXPECT_TRUE (manager->isDirty());

    // Changes the active side alone: B goes to 0.9 while A's snapshot keeps 0.6, as the next two
    // switches show.
    chain.edit (0.9);
    manager->switchABStates();
    EXPECT_FALSE (manager->isBStateActive());
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.6);

    manager->switchABStates();
    EXPECT_TRUE (manager->isBStateActive());
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.9);

    proc.undoManager.undo();
    EXPECT_FALSE (manager->isBStateActive());
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.6);
    proc.undoManager.redo();
    EXPECT_TRUE (manager->isBStateActive());

    // Sync with B active copies B into A and loads nothing.
    chain.edit (0.95);
    // Side B already plays its own state, so a copy into A must not touch the chain; an extra
    // restore would show in this count.
    const int restores = chain.restoreCount;
    manager->syncABStates();
    EXPECT_EQ (chain.restoreCount, restores);
    manager->switchABStates();
    EXPECT_FALSE (manager->isBStateActive());
    // Side A held 0.6 before the sync and now has B's 0.95.
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.95);

    // Undo the switch and the sync: A holds its older snapshot again.
    proc.undoManager.undo();
    proc.undoManager.undo();
    EXPECT_TRUE (manager->isBStateActive());
    manager->switchABStates();
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.6);
}

// Each side keeps the dirty flag it was left with: a switch shows the flag of the side it lands
// on, a copy takes the flag along, and undo and redo of a switch or a copy bring the flags back
// with the states.
TEST_F (PresetManagerTest, EachABSideKeepsItsOwnDirtyFlag)
{
    make();
    struct Step
    {
        // Names the step in failure messages, since the steps all pass through the same checks.
        const char* what;
        std::function<void()> action;
        // Expected after the step: whether side B is active, and the dirty flag of the side that
        // is heard.
        bool b, dirty;
        double gain;
    };
    const auto switchSides = [this] { manager->switchABStates(); };
    const auto undo = [this] { proc.undoManager.undo(); };
    const auto redo = [this] { proc.undoManager.redo(); };
    // Each step starts where the one before ended, so inserting or moving one changes the
    // expectations after it. A gain of 0.25 is the default preset untouched; 0.6 and 0.9 are
    // edits. Undoing the copy leaves B as it was, at 0.9 and dirty, because just the stored side A
    // changes. The step after it makes that visible: A is back at 0.25 and clean, where the copy
    // had made it 0.9 and dirty.
    const Step steps[] = {
        { "change on A", [this] { chain.edit (0.6); }, false, true, 0.6 },
        { "first switch: B is a copy of A", switchSides, true, true, 0.6 },
        { "load on B", [this] { manager->loadPreset (manager->getDefaultPreset(), nullptr); }, true, false, 0.25 },
        { "back to the changed A", switchSides, false, true, 0.6 },
        { "to the clean B", switchSides, true, false, 0.25 },
        { "undo the switch to B", undo, false, true, 0.6 },
        { "undo the switch to A", undo, true, false, 0.25 },
        { "redo the switch to A", redo, false, true, 0.6 },
        { "redo the switch to B", redo, true, false, 0.25 },
        { "change on B", [this] { chain.edit (0.9); }, true, true, 0.9 },
        { "to A", switchSides, false, true, 0.6 },
        { "load on A", [this] { manager->loadPreset (manager->getDefaultPreset(), nullptr); }, false, false, 0.25 },
        { "to the changed B", switchSides, true, true, 0.9 },
        { "copy B to A", [this] { manager->syncABStates(); }, true, true, 0.9 },
        { "to A, a copy of the changed B", switchSides, false, true, 0.9 },
        { "undo the switch", undo, true, true, 0.9 },
        { "undo the copy", undo, true, true, 0.9 },
        { "to A as it was loaded", switchSides, false, false, 0.25 },
        { "copy the clean A to B", [this] { manager->syncABStates(); }, false, false, 0.25 },
        { "to B, now clean", switchSides, true, false, 0.25 },
    };
    for (const auto& s : steps)
    {
        s.action();
        EXPECT_EQ (manager->isBStateActive(), s.b) << s.what;
        EXPECT_EQ (manager->isDirty(), s.dirty) << s.what;
        EXPECT_DOUBLE_EQ (chain.getGain(), s.gain) << s.what;
        // No other preset is loaded here, so the name stays and just the flag and the gain tell
        // the sides apart.
        EXPECT_EQ (currentName(), "Default") << s.what;
    }
}

TEST_F (PresetManagerTest, PresetStateRestore)
{
    make();
    saveWithGain ("Lead", "", 0.4);

    // No preset state: the default preset loads.
    manager->restorePresetState (nullptr);
    EXPECT_EQ (currentName(), "Default");

    // A stored preset loads and takes the stored dirty flag.
    juce::XmlElement stored ("Preset_State");
    stored.setAttribute ("preset_dirty", 1);
    // release gives up ownership of the new element, and the parent element deletes it from then
    // on.
    stored.addChildElement (manager->getPresetAt (1)->createXml().release());
    manager->restorePresetState (&stored);
    EXPECT_EQ (currentName(), "Lead");
    // A load by itself leaves the preset clean, so the set flag shows that the stored value is
    // applied after it.
    EXPECT_TRUE (manager->isDirty());

    // Another product's preset loads nothing and only takes the flag.
    stored.getChildByName ("Preset")->setAttribute ("plugin", "Other-Product");
    // The opposite of the present flag, so its arrival can be seen even though no preset is
    // loaded.
    stored.setAttribute ("preset_dirty", 0);
    const int restores = chain.restoreCount;
    manager->restorePresetState (&stored);
    EXPECT_EQ (chain.restoreCount, restores);
    EXPECT_EQ (currentName(), "Lead");
    EXPECT_FALSE (manager->isDirty());
}

TEST_F (PresetManagerTest, RescanFindsCurrentAndDefaultAgainByUid)
{
    make();
    saveWithGain ("Lead", "", 0.4);
    // The uid identifies the preset across the rescan, which builds new records for the files it
    // reads; a comparison of the old pointer would not find it.
    const auto before = manager->getCurrentPreset();

    manager->rescanPresetsFolder (manager->getPresetsFolder());
    const auto after = manager->getCurrentPreset();
    EXPECT_EQ (after->uid, before->uid);
    EXPECT_EQ (after, manager->getPresetAt (1)); // the new list entry, not the freed one
    EXPECT_EQ (manager->getDefaultPreset(), manager->getPresetAt (0));

    // The record the state writer holds stays valid while the list changes under it.
    const auto held = manager->getCurrentPreset();
    manager->rescanPresetsFolder (home.root); // a folder without presets
    EXPECT_EQ (held->name, "Lead");
    // Even with the preset's entry gone from the list, the state can still be written.
    EXPECT_NE (manager->createPresetStateXml(), nullptr);
}

TEST_F (PresetManagerTest, ScanSurvivesALinkBackUpTheFolderTree)
{
    make();
    saveWithGain ("Lead", "Fuzz", 0.4);
    const auto link = presetsFolder().getChildFile ("User/Fuzz/loop");
    // The link inside "User/Fuzz" leads back to the presets folder itself. Following it without a
    // limit would go through User/Fuzz/loop/User/Fuzz/loop and so on, or list "Lead" again at each
    // turn.
    ASSERT_TRUE (presetsFolder().createSymbolicLink (link, false));

    manager->rescanPresetsFolder (manager->getPresetsFolder());
    EXPECT_EQ (listNames(), juce::StringArray ({ "/Default", "Fuzz/Lead" }));
}

TEST_F (PresetManagerTest, PointerFileNamesTheFolderToUse)
{
    const auto other = home.root.getChildFile ("MyPresets");
    other.createDirectory();
    {
        const auto state = kztest::FakeChain::makeState (0.3);
        kvb::Preset p ("There", "User", state.get(), {}, {});
        // Written directly, before there is a manager, so the preset can get into the list through
        // the first scan alone.
        ASSERT_TRUE (p.writeToFile (other.getChildFile ("User/There" + ext)));
    }

    const auto pointer = presetsFolder();
    pointer.getParentDirectory().createDirectory();
    // A text file takes the place of the default folder and holds the path to use. It has to be
    // there before make, which would otherwise create a folder under that name.
    ASSERT_TRUE (pointer.replaceWithText (other.getFullPathName()));

    make();
    EXPECT_EQ (manager->getPresetsFolder(), other);
    EXPECT_TRUE (listNames().contains ("/There"));

    saveWithGain ("Here", "Fuzz", 0.2);
    // Saves follow the pointer as well as scans do, and the category folder is made in the other
    // location.
    EXPECT_TRUE (other.getChildFile ("User/Fuzz/Here" + ext).existsAsFile());
}

TEST_F (PresetManagerTest, PointerToAMissingFolderFallsBackToTheDefaultFolder)
{
    const auto pointer = presetsFolder();
    pointer.getParentDirectory().createDirectory();
    ASSERT_TRUE (pointer.replaceWithText (home.root.getChildFile ("gone").getFullPathName()));

    make();
    // The pointer file has given way to a real folder at the same path, so the variable now names
    // a folder.
    EXPECT_TRUE (pointer.isDirectory());
    EXPECT_EQ (manager->getPresetsFolder(), pointer);
    saveWithGain ("Lead", "", 0.1);
    EXPECT_TRUE (pointer.getChildFile ("User/Lead" + ext).existsAsFile());
}

TEST_F (PresetManagerTest, ChoosingAPresetsFolder)
{
    // Nothing is saved before the first choice, which keeps the default folder empty so that a
    // pointer file can replace it.
    make();
    const auto chosen = home.root.getChildFile ("Chosen");

    ASSERT_TRUE (manager->setUserPresetFolder (chosen.getFullPathName(), &parent));
    EXPECT_TRUE (chosen.isDirectory());
    EXPECT_TRUE (presetsFolder().existsAsFile()); // the empty default folder became the pointer
    EXPECT_EQ (presetsFolder().loadFileAsString(), chosen.getFullPathName());
    EXPECT_EQ (manager->getPresetsFolder(), chosen);

    // Choosing the default folder again removes the pointer; it never points at itself.
    ASSERT_TRUE (manager->setUserPresetFolder (presetsFolder().getFullPathName(), &parent));
    EXPECT_TRUE (presetsFolder().isDirectory());
    EXPECT_EQ (manager->getPresetsFolder(), presetsFolder());

    // A folder that cannot be used is reported and changes nothing.
    const auto aFile = home.root.getChildFile ("plain.txt");
    aFile.replaceWithText ("x");
    // Three ways to be unusable: a plain file stands at the path, the path is not absolute, or the
    // folder would have to be made below a file.
    for (auto path : { aFile.getFullPathName(), juce::String ("relative/path"), aFile.getChildFile ("sub").getFullPathName() })
    {
        dialog.shown.clear();
        EXPECT_FALSE (manager->setUserPresetFolder (path, &parent)) << path;
        EXPECT_EQ (dialog.shown.size(), 1) << path;
    }
    EXPECT_EQ (manager->getPresetsFolder(), presetsFolder());
}

TEST_F (PresetManagerTest, ProgramAdapterAnswersProgramsFromThePresetsInTheSlot)
{
    // Declared before the adapter, which looks into this slot at each call. The adapter can
    // therefore be made while the slot is empty and finds the manager once it is put in.
    std::unique_ptr<kvb::PresetManager> slot;
    kvb::ProgramAdapter::PresetsProgramAdapter programs (slot, &proc.undoManager);

    // No preset manager yet: one nameless program.
    EXPECT_EQ (programs.getNumPrograms(), 1);
    EXPECT_EQ (programs.getCurrentProgram(), 0);
    EXPECT_EQ (programs.getProgramName (0), "");
    // With an empty slot there is nothing to select, and the call must simply return.
    programs.setCurrentProgram (0);

    make();
    saveWithGain ("Other", "", 0.8);
    // Moves ownership from the fixture to the slot. The fixture's pointer is null from here on, so
    // the test goes on through the slot, while the chain still points to the same manager.
    slot.reset (manager.release());

    EXPECT_EQ (programs.getNumPrograms(), 2);
    EXPECT_EQ (programs.getProgramName (0), "Default");
    EXPECT_EQ (programs.getProgramName (1), "Other");
    // Two presets give the indices 0 and 1; an index past the end has an empty name.
    EXPECT_EQ (programs.getProgramName (2), "");

    programs.setCurrentProgram (0);
    EXPECT_EQ (slot->getCurrentPreset()->name, "Default");
    EXPECT_EQ (programs.getCurrentProgram(), 0);
    programs.setCurrentProgram (1);
    EXPECT_EQ (programs.getCurrentProgram(), 1);
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.8);
    // Out of range, so program 1 stays current. It leaves no undo step either, since the single
    // undo below returns to program 0.
    programs.setCurrentProgram (5);
    EXPECT_EQ (programs.getCurrentProgram(), 1);

    // A program change is undoable like any preset load, and a host cannot rename a preset.
    proc.undoManager.undo();
    EXPECT_EQ (programs.getCurrentProgram(), 0);
    programs.changeProgramName (0, "Renamed");
    EXPECT_EQ (programs.getProgramName (0), "Default");

    // The slot is local and would be destroyed before TearDown runs, so the chain's pointer has to
    // be cleared here first.
    chain.presetManager = nullptr;
    slot.reset();
}
