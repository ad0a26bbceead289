#include "unit/editor/EditorTestSupport.h"
#include "unit/presets/PresetBrowserTestSupport.h"
#include "support/PeerInput.h"

#include "core/ProductPresetManager.h"
#include "ui/controls/MainToolbarButton.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/presets/PresetsComp.h"

#include <cmath>

using kztest::EditorFixture;

// The user loads the user preset "Crunch Lead", deletes it from the bar
// (Okay), then presses Undo and Redo. Its sound may come back, but only as unsaved changes of
// the default preset: the bar never shows the deleted preset again nor offers to save or
// delete it. Undo and redo of loads of presets that still exist show those presets.
TEST_F (EditorFixture, UndoAfterDeletingThePresetNeverShowsItAgain)
{
    auto& manager = dynamic_cast<zbd::PresetManager&> (*processor->getPresetManager());
    auto* volume = processor->getForwardingManager()->findForwardingParameter ("volumeParam");
    ASSERT_NE (volume, nullptr);
    const auto defaultVolume = volume->getValue();
    const auto leadVolume = defaultVolume > 0.5f ? 0.2f : 0.8f;
    volume->setValueNotifyingHost (leadVolume);
    ASSERT_TRUE (manager.saveUserPreset ("Crunch Lead", "", nullptr));
    const auto file = manager.getCurrentPreset()->file;
    const auto crunchLeadUid = manager.getCurrentPreset()->uid;
    ASSERT_TRUE (file.existsAsFile());
    manager.loadPreset (manager.getDefaultPreset(), nullptr);
    ASSERT_NEAR (volume->getValue(), defaultVolume, 1.0e-4f);
    processor->getUndoManager().clearUndoHistory();

    auto& e = openEditor();
    kztest::showOnDesktop (e);
    auto* toolbar = e.getToolbar();
    auto& bar = dynamic_cast<zbd::PresetsComp&> (*toolbar->getPresetBar());
    auto& actions = *bar.getActionToolbar();

    const auto listed = [&manager]
    {
        for (const auto& [key, preset] : manager.getPresetList())
            if (preset->name == "Crunch Lead")
                return true;
        return false;
    };

    struct Shown
    {
        const char* text;
        float volume;
        bool userActions;
    };
    // Undo and redo are posted by their buttons: wait for the whole picture, then say what differs.
    const auto shows = [&] (const Shown& s)
    {
        return kztest::Awaited ([&, s]
        {
            return bar.getComboBox().getText() == s.text && std::abs (volume->getValue() - s.volume) < 1.0e-4f
                   && actions.getDeleteButton().isVisible() == s.userActions;
        });
    };
    const auto expectShown = [&] (const kztest::Awaited& shown, const Shown& s, const juce::String& where)
    {
        shown.runMessageLoopUntilTrue();
        const juce::String text (s.text);
        EXPECT_EQ (bar.getComboBox().getText(), text) << where;
        EXPECT_EQ (manager.isDirty(), text.endsWith ("*")) << where;
        EXPECT_EQ (manager.getCurrentPreset()->name, text.trimCharactersAtEnd ("*")) << where;
        EXPECT_NEAR (volume->getValue(), s.volume, 1.0e-4f) << where;
        EXPECT_EQ (actions.getDeleteButton().isVisible(), s.userActions) << where << ": Delete offered";
        EXPECT_EQ (actions.getSaveButton().isVisible(), s.userActions) << where << ": Save offered";
    };
    const auto press = [&] (cmn::MainToolbarButton& button, const Shown& s, const juce::String& where)
    {
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return button.isEnabled(); })) << where;
        const auto shown = shows (s);
        ASSERT_TRUE (kztest::clickThroughPeer (button));
        expectShown (shown, s, where);
    };

    // "Crunch Lead" is loaded (as a menu choice does: the presets folder may hold other tests'
    // presets, so no arrow is used); undo and redo of that load show the presets themselves.
    const auto loaded = shows ({ "Crunch Lead", leadVolume, true });
    manager.loadPreset (manager.findPresetByUid (crunchLeadUid), nullptr);
    expectShown (loaded, { "Crunch Lead", leadVolume, true }, "loaded");
    press (toolbar->getUndoButton(), { "Default", defaultVolume, false }, "undo of the load");
    press (toolbar->getRedoButton(), { "Crunch Lead", leadVolume, true }, "redo of the load");

    // Delete from the popup's action row, answered with "Okay". Another window of the test's X
    // server can close the popup before the click lands; then it is opened and clicked again.
    for (int attempt = 0; attempt < 5 && kztest::visibleDialogs (e).empty(); ++attempt)
    {
        ASSERT_TRUE (kztest::openPopup (bar.getComboBox()));
        ASSERT_TRUE (actions.getDeleteButton().isShowing());
        const kztest::Awaited popupClosed ([&] { return ! kztest::visibleDialogs (e).empty() || ! bar.getComboBox().isPopupActive(); });
        const kztest::Awaited actionsGone ([&] { return ! kztest::visibleDialogs (e).empty() || ! actions.isShowing(); });
        ASSERT_TRUE (kztest::clickThroughPeer (actions.getDeleteButton()));
        popupClosed.runMessageLoopUntilTrue();
        actionsGone.runMessageLoopUntilTrue();
        kztest::dispatchPendingMessages();
    }
    ASSERT_EQ (kztest::visibleDialogs (e).size(), 1u);
    auto* box = dynamic_cast<cmn::FullClientDialog::MessageBox*> (kztest::visibleDialogs (e).front()->getContent());
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->getText().contains ("This operation cannot be undone"));
    const auto deleted = shows ({ "Default", defaultVolume, false });
    for (auto& button : box->getButtons())
        if (button->getButtonText() == "Okay")
        {
            ASSERT_TRUE (kztest::clickThroughPeer (*button));
        }
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return kztest::visibleDialogs (e).empty(); }));
    expectShown (deleted, { "Default", defaultVolume, false }, "deleted");
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (listed());

    // The deleted preset's sound comes back as changes of the default preset, and goes again.
    press (toolbar->getUndoButton(), { "Default*", leadVolume, false }, "undo of the delete's load");
    EXPECT_FALSE (listed());
    press (toolbar->getRedoButton(), { "Default", defaultVolume, false }, "redo of the delete's load");
    press (toolbar->getUndoButton(), { "Default*", leadVolume, false }, "undo again");
    press (toolbar->getUndoButton(), { "Default", defaultVolume, false }, "undo of the first load");
    press (toolbar->getRedoButton(), { "Default*", leadVolume, false }, "redo of the first load");
    EXPECT_FALSE (listed());
    EXPECT_FALSE (file.exists());

    // Saved under its old name, the preset is listed again and undo and redo show it.
    const auto saved = shows ({ "Crunch Lead", leadVolume, true });
    ASSERT_TRUE (manager.saveUserPreset ("Crunch Lead", "", nullptr));
    expectShown (saved, { "Crunch Lead", leadVolume, true }, "saved again");
    press (toolbar->getUndoButton(), { "Crunch Lead*", leadVolume, true }, "undo of the save's load");
    press (toolbar->getUndoButton(), { "Default", defaultVolume, false }, "undo of the redone load");
    press (toolbar->getRedoButton(), { "Crunch Lead", leadVolume, true }, "redo of the load, the preset listed again");
    e.removeFromDesktop();
}
