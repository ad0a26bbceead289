#include "PresetBrowserTestSupport.h"
#include "platform/SafeOpener.h"
#include "support/LogCapture.h"
#include "support/Pictures.h"

using kztest::PresetBrowserFixture;

namespace
{
const juce::String overwriteQuestion = "You are about to overwrite an existing preset! Are you sure you want to continue?";

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

double gainInFile (const juce::File& file)
{
    const auto preset = kvb::Preset::loadFromFile (file);
    return kztest::FakeChain::gainOf (preset.getState());
}

int countLines (const kztest::LogCapture& log, const juce::String& text)
{
    int n = 0;
    for (auto& m : log.messages)
        n += m.contains (text) ? 1 : 0;
    return n;
}

zbd::PresetSaveInfo info (const juce::String& name, const juce::String& category, const juce::File& previous = {})
{
    zbd::PresetSaveInfo i;
    i.name = name;
    i.category = category;
    i.previousFile = previous;
    return i;
}

juce::StringArray userNames (const kvb::PresetManager& manager)
{
    juce::StringArray names;
    for (const auto& [key, p] : manager.getPresetList())
        if (p->vendor == "User")
            names.add (p->category + "/" + p->name);
    return names;
}
} // namespace

// A new name is written at once and becomes the current preset; no question.
TEST_F (PresetBrowserFixture, SaveUnderANewNameAsksNothing)
{
    auto& b = makeBar();
    chain.edit (0.35);
    b.handleSaveRequest (info ("Crunchy", "Drive"));
    EXPECT_EQ (newestDialog(), nullptr);
    EXPECT_TRUE (userFile ("Drive", "Crunchy").existsAsFile());
    EXPECT_DOUBLE_EQ (gainInFile (userFile ("Drive", "Crunchy")), 0.35);
    EXPECT_EQ (manager->getCurrentPreset()->name, "Crunchy");
}

// The name of an existing user preset asks first: Cancel leaves the file byte for byte,
// "Okay" writes it once.
TEST_F (PresetBrowserFixture, OverwriteQuestion)
{
    auto& b = makeBar();
    saveUser ("Lead", "Solo", 0.3);
    const auto file = userFile ("Solo", "Lead");
    const auto before = bytesOf (file);

    chain.edit (0.7);
    kztest::LogCapture log;
    b.handleSaveRequest (info ("Lead", "Solo"));
    EXPECT_EQ (dialogText(), overwriteQuestion);
    ASSERT_TRUE (answer ("Cancel"));
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (countLines (log, "Saving user preset"), 0);

    b.handleSaveRequest (info ("Lead", "Solo"));
    ASSERT_TRUE (answer ("Okay"));
    EXPECT_EQ (countLines (log, "Saving user preset"), 1);
    EXPECT_DOUBLE_EQ (gainInFile (file), 0.7);
    EXPECT_EQ (newestDialog(), nullptr);
}

// Editing under the same name replaces the preset's own file without asking.
TEST_F (PresetBrowserFixture, EditKeepingTheName)
{
    auto& b = makeBar();
    saveUser ("Lead", "Solo", 0.3);
    chain.edit (0.9);

    b.showEditDialog();
    auto& dialog = b.getSaveWindow().getContent();
    dialog.getOkButton().triggerClick();
    kztest::runMessageLoopFor (20);

    EXPECT_EQ (newestDialog(), nullptr);
    EXPECT_DOUBLE_EQ (gainInFile (userFile ("Solo", "Lead")), 0.9);
    EXPECT_EQ (userNames (*manager), juce::StringArray ({ "Solo/Lead" }));
}

// Renaming onto another preset asks; Cancel, or cancelling the dialog, loses nothing. A
// confirmed rename writes the new file first and only then removes the old one.
TEST_F (PresetBrowserFixture, EditRenamingKeepsTheOldFileUntilTheNewOneIsWritten)
{
    auto& b = makeBar();
    saveUser ("B", "Solo", 0.2);
    const auto a = saveUser ("A", "Solo", 0.1);
    const auto fileA = userFile ("Solo", "A"), fileB = userFile ("Solo", "B");
    const auto bytesA = bytesOf (fileA), bytesB = bytesOf (fileB);
    auto& dialog = b.getSaveWindow().getContent();

    // Cancel in the dialog.
    b.showEditDialog();
    dialog.getNameField().setText ("B");
    dialog.getCancelButton().triggerClick();
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (bytesOf (fileA), bytesA);
    EXPECT_EQ (bytesOf (fileB), bytesB);

    // Cancel at the overwrite question.
    chain.edit (0.5);
    b.showEditDialog();
    dialog.getNameField().setText ("B");
    dialog.getOkButton().triggerClick();
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (dialogText(), overwriteQuestion);
    ASSERT_TRUE (answer ("Cancel"));
    EXPECT_EQ (bytesOf (fileA), bytesA);
    EXPECT_EQ (bytesOf (fileB), bytesB);
    EXPECT_EQ (userNames (*manager), juce::StringArray ({ "Solo/A", "Solo/B" }));

    // A rename to a free name.
    b.showEditDialog();
    dialog.getNameField().setText ("C");
    dialog.getCategoryField().setText ("Other");
    dialog.getOkButton().triggerClick();
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (newestDialog(), nullptr);
    EXPECT_FALSE (fileA.exists());
    EXPECT_DOUBLE_EQ (gainInFile (userFile ("Other", "C")), 0.5);
    EXPECT_EQ (bytesOf (fileB), bytesB);
    EXPECT_EQ (userNames (*manager), juce::StringArray ({ "Other/C", "Solo/B" }));
    EXPECT_EQ (manager->getCurrentPreset()->name, "C");
}

// A rename whose save fails leaves the old file where it was.
TEST_F (PresetBrowserFixture, FailedSaveKeepsTheOldFile)
{
    auto& b = makeBar();
    saveUser ("A", "Solo", 0.1);
    const auto fileA = userFile ("Solo", "A");
    const auto bytesA = bytesOf (fileA);

    // A plain file where the category folder would go: the new file cannot be written.
    ASSERT_TRUE (presetsFolder().getChildFile ("User").getChildFile ("Blocked").replaceWithText ("not a folder"));

    chain.edit (0.6);
    b.showEditDialog();
    auto& dialog = b.getSaveWindow().getContent();
    dialog.getNameField().setText ("A2");
    dialog.getCategoryField().setText ("Blocked");
    dialog.getOkButton().triggerClick();
    kztest::runMessageLoopFor (20);
    EXPECT_TRUE (dialogText().startsWith ("Preset Save Failure")) << dialogText();
    EXPECT_EQ (bytesOf (fileA), bytesA);
    EXPECT_TRUE (answer ("Okay"));
}

// Names and categories that would leave the presets folder, and names of blanks only, are
// refused and nothing is written.
TEST_F (PresetBrowserFixture, PathEscapingNamesAreRefused)
{
    auto& b = makeBar();
    const auto before = snapshotHome();

    struct Case
    {
        const char* name;
        const char* category;
        const char* message;
    };
    const Case cases[] = {
        { "../../../escaped", "", "Preset name must not contain \"/\" or \"\\\"" },
        { "sub/name", "", "Preset name must not contain \"/\" or \"\\\"" },
        { "back\\slash", "", "Preset name must not contain \"/\" or \"\\\"" },
        { "..", "", "Preset name must not be \".\" or \"..\"" },
        { "ok", "../../..", "Preset category must not contain \"/\" or \"\\\"" },
        { "ok", "..", "Preset category must not be \".\" or \"..\"" },
        { "ok", " \t", "Preset category must not be only blanks" },
        { "new\nline", "", "Preset name must not contain control characters" },
        { "   ", "Drive", "Preset name must not be empty" },
    };

    for (const auto& c : cases)
    {
        chain.edit (0.4);
        b.handleSaveRequest (info (c.name, c.category));
        EXPECT_EQ (dialogText(), c.message) << c.name << " / " << c.category;
        EXPECT_TRUE (answer ("Okay"));
    }

    EXPECT_EQ (snapshotHome(), before);
    EXPECT_TRUE (userNames (*manager).isEmpty());

    // Blanks around a name never reach the file name.
    b.handleSaveRequest (info ("  Spaced  ", "Drive"));
    EXPECT_TRUE (userFile ("Drive", "Spaced").existsAsFile());
    EXPECT_EQ (userNames (*manager), juce::StringArray ({ "Drive/Spaced" }));
}

// Delete: a missing file, or one outside the presets folder, gives "Unable to find preset
// file!"; Cancel keeps the file; "Okay" removes it, loads the default preset and rescans.
TEST_F (PresetBrowserFixture, DeleteFlow)
{
    auto& b = makeBar();
    saveUser ("Gone", "Solo", 0.2);
    userFile ("Solo", "Gone").deleteFile();
    b.deleteCurrentPreset();
    EXPECT_EQ (dialogText(), "Unable to find preset file!");
    ASSERT_TRUE (answer ("Okay"));

    // A preset file outside the presets folder is not ours to delete.
    const auto outside = home.root.getChildFile ("Elsewhere").getChildFile ("Foreign.zembrik_preset");
    auto state = kztest::stateWithGain (0.3);
    ASSERT_TRUE (kvb::Preset ("Foreign", "User", state.get(), "", {}).writeToFile (outside));
    manager->loadExternalPreset (std::make_unique<kvb::Preset> (kvb::Preset::loadFromFile (outside)), nullptr);
    b.deleteCurrentPreset();
    EXPECT_EQ (dialogText(), "Unable to find preset file!");
    ASSERT_TRUE (answer ("Okay"));
    EXPECT_TRUE (outside.existsAsFile());

    // The question names the preset, and its category when it has one.
    saveUser ("Loose", "", 0.4);
    b.deleteCurrentPreset();
    EXPECT_EQ (dialogText(), "Are you sure you want to delete the preset \"Loose\"? This operation cannot be undone.");
    ASSERT_TRUE (answer ("Cancel"));
    EXPECT_TRUE (userFile ("", "Loose").existsAsFile());

    const auto kept = saveUser ("Kept", "Solo", 0.5);
    const auto file = userFile ("Solo", "Kept");
    b.deleteCurrentPreset();
    EXPECT_EQ (dialogText(), "Are you sure you want to delete the preset \"Kept\" in category \"Solo\"? This operation cannot be undone.");
    ASSERT_TRUE (answer ("Cancel"));
    EXPECT_TRUE (file.existsAsFile());

    b.deleteCurrentPreset();
    ASSERT_TRUE (answer ("Okay"));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (manager->getCurrentPreset()->name, "Default");
    EXPECT_FALSE (userNames (*manager).contains ("Solo/Kept"));
}

// Answers that arrive after the bar is gone do nothing.
TEST_F (PresetBrowserFixture, LateAnswersAfterTheBarWentDoNothing)
{
    auto& b = makeBar();
    saveUser ("Lead", "Solo", 0.3);
    const auto file = userFile ("Solo", "Lead");
    const auto before = bytesOf (file);

    chain.edit (0.8);
    b.handleSaveRequest (info ("Lead", "Solo"));
    ASSERT_EQ (dialogText(), overwriteQuestion);
    bar.reset();
    ASSERT_TRUE (answer ("Okay"));
    EXPECT_EQ (bytesOf (file), before);
}

// Rows keep keys: a save, a delete or a rescan while the window is open re-runs the search,
// and no row ever refers to a preset that is gone (run under AddressSanitizer).
TEST_F (PresetBrowserFixture, SearchRowsNeverDangle)
{
    auto& b = makeBar();
    for (int i = 0; i < 6; ++i)
        saveUser ("Lead " + juce::String (i), "Solo", 0.1 * i);

    b.showSearchWindow();
    auto& window = b.getSearchWindow().getContent();
    window.getSearchField().setText ("lead", true);
    kztest::runMessageLoopFor (10);
    ASSERT_EQ (window.getResultsModel()->getNumRows(), 6);

    const auto checkRows = [&] (int expectedRows, const juce::String& absent)
    {
        auto* model = window.getResultsModel();
        EXPECT_EQ (model->getNumRows(), expectedRows);
        for (int row = 0; row < model->getNumRows(); ++row)
        {
            const auto preset = model->resolve (row);
            ASSERT_NE (preset, nullptr) << "row " << row;
            EXPECT_NE (preset->name, absent);
        }
        kztest::paintToImage (window);
        for (int row = 0; row < model->getNumRows() + 2; ++row)
            model->returnKeyPressed (row);
    };

    // A save adds a preset and renumbers nothing that is shown wrongly.
    saveUser ("Lead New", "Solo", 0.9);
    checkRows (7, {});

    // A delete through the bar.
    manager->loadPreset (manager->getPresetByKey (window.getResultsModel()->getRows()[0].key), nullptr);
    const auto victim = manager->getCurrentPreset()->name;
    b.deleteCurrentPreset();
    ASSERT_TRUE (answer ("Okay"));
    checkRows (6, victim);

    // Files removed behind the program's back, then a rescan.
    userFile ("Solo", "Lead 1").deleteFile();
    userFile ("Solo", "Lead 2").deleteFile();
    manager->rescanPresetsFolder (manager->getPresetsFolder());
    checkRows (4, "Lead 1");

    // A rescan announced from another thread is handed to the message thread.
    userFile ("Solo", "Lead 3").deleteFile();
    std::thread ([this] { manager->rescanPresetsFolder (manager->getPresetsFolder()); }).join();
    kztest::runMessageLoopFor (20);
    checkRows (3, "Lead 3");
}

// The menu forms refresh the name first and run the same steps; the delete form does nothing
// once the bar is gone.
TEST_F (PresetBrowserFixture, MenuFormsOfTheActions)
{
    auto& b = makeBar();
    saveUser ("Lead", "Solo", 0.3);
    auto actions = b.createMenuActions();

    juce::StringArray launched;
    kvb::SafeOpener::ScopedLauncher launcher ([&] (const juce::StringArray& argv) { launched = argv; return true; });
    actions.openFolder();
    EXPECT_EQ (launched.size(), 2);

    chain.edit (0.9);
    actions.reset();
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.3);

    actions.copy();
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (copied.startsWith ("<?xml")) << copied;
    EXPECT_TRUE (copied.contains ("\r\n"));

    manager->loadPreset (manager->getDefaultPreset(), nullptr);
    actions.paste();
    EXPECT_EQ (manager->getCurrentPreset()->name, "Lead");
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.3);

    juce::SystemClipboard::copyTextToClipboard ("not xml at all");
    actions.paste();
    EXPECT_EQ (newestDialog(), nullptr) << "text that is no XML does nothing";

    actions.save();
    EXPECT_TRUE (b.getSaveWindow().isVisible());
    EXPECT_EQ (b.getSaveWindow().getName(), "Preset Editing");
    b.getSaveWindow().setVisible (false);
    actions.saveAs();
    EXPECT_EQ (b.getSaveWindow().getName(), "Preset Saving");
    b.getSaveWindow().setVisible (false);

    b.getSearchWindow().getContent().setSize (600, 123);
    actions.search();
    EXPECT_TRUE (b.getSearchWindow().isVisible());
    EXPECT_EQ (b.getSearchWindow().getContent().getHeight(), 123) << "the menu form keeps the height";

    auto deleteForm = actions.deletePreset;
    bar.reset();
    deleteForm();
    EXPECT_EQ (newestDialog(), nullptr);
}
