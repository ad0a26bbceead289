#include "PresetBrowserTestSupport.h"
#include "ui/controls/MainToolbarButton.h"
#include "platform/SafeOpener.h"
#include "support/MouseEvents.h"
#include "ui/editor/PluginToolbar.h"
#include "unit/editor/EditorTestSupport.h"

using kztest::EditorFixture;
using kztest::PresetBrowserFixture;

namespace
{
/** A flat description of a menu: one line per entry, submenus indented below their name. */
juce::StringArray describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.customComponent != nullptr)
            lines.add (indent + "[toolbar " + juce::String (item.itemID) + "]");
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + item.text + " >");
            lines.addArray (describe (*item.subMenu, indent + "  "));
        }
        else
            lines.add (indent + item.text + " #" + juce::String (item.itemID));
    }
    return lines;
}

const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().subMenu == nullptr)
            return &it.getItem();
    return nullptr;
}

int keyOf (const kvb::PresetManager& manager, const kvb::PresetManager::PresetPtr& preset)
{
    for (const auto& [key, p] : manager.getPresetList())
        if (p == preset)
            return key;
    return -1;
}
} // namespace

// The menu: toolbar row, other vendors as submenus in character-code order, then every
// spelling of the maker flattened, then after a separator the user's entries; ids are key + 1.
TEST_F (PresetBrowserFixture, MenuStructure)
{
    auto state = kztest::stateWithGain (0.5);
    const auto add = [&] (const char* name, const char* vendor, const char* category)
    {
        return manager->addPreset (kvb::Preset (name, vendor, state.get(), category, {}));
    };
    add ("Crunch", "Korvane", "Drive");
    add ("Big", "KORVANE", "Fuzz");
    add ("Small", "korvane", "");
    const auto mine = add ("Mine", "User", "Lead");
    add ("Loose", "User", "");
    add ("lower", "user", "");
    add ("Z1", "Zeta", "Cat");
    add ("A1", "alpha", "");
    add ("A0", "alpha", "");

    auto& b = makeBar();
    b.presetsListChanged();

    const auto lines = describe (*b.getComboBox().getRootMenu());
    const juce::StringArray expected {
        "[toolbar -1]", "---",
        "Zeta >", "  Cat >", "    Z1 #6",
        "alpha >", "  A1 #7", "  A0 #8",   // uncategorised keep the list order
        "user >", "  lower #5",
        "Drive >", "  Crunch #2", "Fuzz >", "  Big #3", "Default #1", "Small #4",
        "---",
        "Lead >", "  Mine #1000001", "Loose #1000002",
        "---" };
    EXPECT_EQ (lines, expected) << lines.joinIntoString ("\n");
    EXPECT_EQ (keyOf (*manager, mine), 1000000);
}

TEST_F (PresetBrowserFixture, MenuWithoutPresetsOrWithUserPresetsOnly)
{
    makeManager ([] (juce::OwnedArray<kvb::Preset>&) { return true; });
    auto& b = makeBar();
    EXPECT_EQ (describe (*b.getComboBox().getRootMenu()), juce::StringArray ({ "[toolbar -1]", "---" }));
    EXPECT_EQ (b.addPresetItems (0), 0);

    auto state = kztest::stateWithGain (0.5);
    manager->addPreset (kvb::Preset ("Mine", "User", state.get(), "", {}));
    b.presetsListChanged();
    EXPECT_EQ (describe (*b.getComboBox().getRootMenu()), juce::StringArray ({ "[toolbar -1]", "---", "Mine #1000001", "---" }));
    b.getComboBox().getRootMenu()->clear();
    EXPECT_EQ (b.addPresetItems (5), 1000001);
}

// Choosing an item loads its preset and the box shows the name without the star.
TEST_F (PresetBrowserFixture, ChoosingAnItemLoadsThePreset)
{
    auto state = kztest::stateWithGain (0.75);
    manager->addPreset (kvb::Preset ("Crunch", "Korvane", state.get(), "Drive", {}));
    auto& b = makeBar();
    b.presetsListChanged();

    chain.edit (0.1);
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (b.getComboBox().getText(), "Default*");

    const auto* item = findItem (*b.getComboBox().getRootMenu(), "Crunch");
    ASSERT_NE (item, nullptr);
    item->action();
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (manager->getCurrentPreset()->name, "Crunch");
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.75);
    EXPECT_EQ (b.getComboBox().getText(), "Crunch");
}

// The display text: name, a star while modified, only the star without a current preset;
// quick changes reach the box as one update with the latest text.
TEST_F (PresetBrowserFixture, DisplayName)
{
    makeManager ([] (juce::OwnedArray<kvb::Preset>&) { return true; });
    auto& b = makeBar();
    manager->setDirty (true);
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (b.getComboBox().getText(), "*");

    auto state = kztest::stateWithGain (0.3);
    auto preset = manager->addPreset (kvb::Preset ("First", "User", state.get(), "", {}));
    manager->loadPreset (preset, nullptr);
    manager->setDirty (true);
    manager->setDirty (false);
    EXPECT_EQ (b.getDisplayText(), "First");
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (b.getComboBox().getText(), "First");
}

// Left/Up and Right/Down step with wrap-around, Return opens the popup, modified keys do nothing.
TEST_F (PresetBrowserFixture, KeyboardAndArrows)
{
    auto state = kztest::stateWithGain (0.5);
    manager->addPreset (kvb::Preset ("Second", "Korvane", state.get(), "", {}));
    auto& b = makeBar();
    auto& box = b.getComboBox();
    const auto name = [this] { return manager->getCurrentPreset()->name; };

    EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (name(), "Default");
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (name(), "Second");
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (name(), "Default") << "wraps around";
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (name(), "Second");
    EXPECT_FALSE (box.keyPressed (juce::KeyPress ('a')));

    ASSERT_NE (b.getPreviousButton(), nullptr);
    EXPECT_EQ (b.getPreviousButton()->getTooltip(), "Go to previous preset");
    EXPECT_EQ (b.getNextButton()->getTooltip(), "Go to next preset");
    EXPECT_FALSE (b.getNextButton()->getWantsKeyboardFocus());
    b.getPreviousButton()->triggerClick();
    kztest::runMessageLoopFor (10);
    EXPECT_EQ (name(), "Default");

    EXPECT_EQ (b.getPreviousButton()->getBounds(), juce::Rectangle<int> (0, 0, 28, 28));
    EXPECT_EQ (b.getNextButton()->getBounds(), juce::Rectangle<int> (322, 0, 28, 28));
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (28, 0, 294, 28));
    EXPECT_EQ (box.getProperties()["Style"].toString(), "PresetSelector");
}

// The action row: squares of the bar's height with a third of it as gap; save and delete
// only for a user preset, delete right-aligned 4 px inside the edge.
TEST_F (PresetBrowserFixture, ActionToolbarLayout)
{
    auto& b = makeBar();
    auto* row = b.getActionToolbar();
    ASSERT_NE (row, nullptr);

    struct Case
    {
        int width;
        bool user;
        std::vector<int> resetSaveSaveAsFolderSearchDeleteX; // -1: hidden
        int side;
    };
    const Case cases[] = {
        { 300, true, { 4, 46, 88, 130, 172, 264 }, 32 },
        { 300, false, { 4, -1, 46, 88, 130, -1 }, 32 },
    };

    auto state = kztest::stateWithGain (0.4);
    const auto userPreset = manager->addPreset (kvb::Preset ("Mine", "User", state.get(), "", {}));

    for (const auto& c : cases)
    {
        manager->loadPreset (c.user ? userPreset : manager->getDefaultPreset(), nullptr);
        row->setBounds (0, 0, c.width, 32);
        row->resized();
        juce::Component* buttons[] = { &row->getResetButton(), &row->getSaveButton(), &row->getSaveAsButton(),
                                       &row->getOpenFolderButton(), &row->getSearchButton(), &row->getDeleteButton() };
        for (int i = 0; i < 6; ++i)
        {
            const auto x = c.resetSaveSaveAsFolderSearchDeleteX[(size_t) i];
            EXPECT_EQ (buttons[i]->isVisible(), x >= 0) << "button " << i << (c.user ? " user" : " factory");
            if (x >= 0)
            {
                EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (x, 0, c.side, 32)) << "button " << i;
            }
        }
    }

    // Too narrow: the later buttons get what is left, down to nothing.
    manager->loadPreset (userPreset, nullptr);
    row->setBounds (0, 0, 100, 32);
    EXPECT_EQ (row->getResetButton().getWidth(), 32);
    EXPECT_EQ (row->getSaveButton().getWidth(), 32);
    EXPECT_EQ (row->getSaveAsButton().getWidth(), 8);
    EXPECT_EQ (row->getSearchButton().getWidth(), 0);
    EXPECT_EQ (row->getDeleteButton().getWidth(), 0);

    EXPECT_EQ (row->getResetButton().getTooltip(), "Reset to defaults");
    EXPECT_EQ (row->getSaveButton().getTooltip(), "Save preset");
    EXPECT_EQ (row->getSaveAsButton().getTooltip(), "Save preset as");
    EXPECT_EQ (row->getOpenFolderButton().getTooltip(), "Open Preset Folder");
    EXPECT_EQ (row->getSearchButton().getTooltip(), "Search");
    EXPECT_EQ (row->getDeleteButton().getTooltip(), "Delete preset");
    EXPECT_EQ (row->getSearchButton().getButtonText(), "A");
    EXPECT_FLOAT_EQ (row->getSearchButton().getGlyphScale(), 1.5f);
}

// A click is posted: the open popup closes first, then the action runs; a row destroyed in
// between does nothing.
TEST_F (PresetBrowserFixture, ActionClicksArePostedAndCloseThePopup)
{
    auto& b = makeBar();
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (kztest::openPopup (b.getComboBox()));

    b.getActionToolbar()->getSearchButton().triggerClick();
    kztest::runMessageLoopUntil ([&] { return b.getSearchWindow().isVisible(); });
    EXPECT_FALSE (b.getComboBox().isPopupActive());
    EXPECT_TRUE (b.getSearchWindow().isVisible());
    EXPECT_EQ (b.getSearchWindow().getParentComponent(), editor.get());
    b.getSearchWindow().setVisible (false);

    // A row destroyed between a click and the action it posted: the action is dropped. The
    // button gets its mouse events directly, so the click happens at once and only the action
    // waits; the row is one of its own, so the bar it would act on is still there to look at.
    const auto clickByMouse = [] (juce::Component& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        button.mouseDown (kztest::makeMouseEvent (button, centre));
        button.mouseUp (kztest::makeMouseEvent (button, centre));
    };
    const auto runPostedMessages = []
    {
        bool markerRan = false;
        juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
        return kztest::runMessageLoopUntil ([&markerRan] { return markerRan; });
    };

    auto row = std::make_unique<zbd::PresetsComp::PresetActionToolbar> (b);
    row->setSize (300, 32);
    ASSERT_FALSE (row->getSearchButton().getBounds().isEmpty());
    clickByMouse (row->getSearchButton());
    ASSERT_TRUE (runPostedMessages());
    EXPECT_TRUE (b.getSearchWindow().isVisible()) << "a click on a living row acts";
    b.getSearchWindow().setVisible (false);

    clickByMouse (row->getSearchButton());
    row.reset();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_FALSE (b.getSearchWindow().isVisible()) << "the action of a destroyed row ran";
    editor->removeFromDesktop();
}

// Folder opening goes through the safe opener (no process in tests); the reset reloads.
TEST_F (PresetBrowserFixture, OpenFolderAndReset)
{
    auto& b = makeBar();
    juce::StringArray launched;
    kvb::SafeOpener::ScopedLauncher launcher ([&] (const juce::StringArray& argv) { launched = argv; return true; });

    b.openPresetFolder();
    ASSERT_EQ (launched.size(), 2);
    EXPECT_EQ (launched[0], "xdg-open");
    EXPECT_EQ (juce::File (launched[1]), manager->getPresetsFolder());

    chain.edit (0.9);
    b.resetToCurrentPreset();
    EXPECT_DOUBLE_EQ (chain.getGain(), 0.25);
    EXPECT_FALSE (manager->isDirty());
}

// The product editor carries the bar in its toolbar's preset slot, 350 px wide, not centred;
// its floating windows live in the editor, hidden.
TEST_F (EditorFixture, PresetBarSitsInTheToolbar)
{
    auto& e = openEditor();
    auto* toolbar = e.getToolbar();
    auto* bar = dynamic_cast<zbd::PresetsComp*> (toolbar->getPresetBar());
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getParentComponent(), toolbar);
    EXPECT_EQ (bar->getBounds(), toolbar->getPresetBarArea());
    EXPECT_EQ (bar->getWidth(), 350);
    EXPECT_EQ (&bar->getProductPresetManager(), processor->getPresetManager());

    EXPECT_EQ (bar->getSaveWindow().getOverlay()->getParentComponent(), &e);
    EXPECT_EQ (bar->getSearchWindow().getParentComponent(), &e);
    EXPECT_FALSE (bar->getSaveWindow().isVisible());
    EXPECT_FALSE (bar->getSearchWindow().isVisible());
}

// The generic selector's own menu: a submenu per vendor (categories, then the uncategorised
// sorted by name), then the actions, clipboard and folder items with running ids; save only
// for a user preset whose file exists, delete whenever the preset has a file.
TEST_F (PresetBrowserFixture, GenericMenu)
{
    auto state = kztest::stateWithGain (0.5);
    manager->addPreset (kvb::Preset ("Zed", "Korvane", state.get(), "", {}));
    manager->addPreset (kvb::Preset ("Alpha", "Korvane", state.get(), "", {}));
    manager->addPreset (kvb::Preset ("Crunch", "Korvane", state.get(), "Drive", {}));

    kvb::PresetsComp generic (*manager);
    const auto factoryLines = describe (*generic.getComboBox().getRootMenu());
    const juce::StringArray expected {
        "Korvane >", "  Drive >", "    Crunch #4", "  Alpha #3", "  Default #1", "  Zed #2",
        "---", "Reset #5", "Save Preset As #6",
        "---", "Copy Current Preset #7", "Paste Preset #8", "Load Preset From File #9",
        "---", "Go to Preset Folder... #10", "Choose Preset Folder... #11" };
    EXPECT_EQ (factoryLines, expected) << factoryLines.joinIntoString ("\n");

    saveUser ("Mine", "", 0.6);
    generic.presetsListChanged();
    const auto userLines = describe (*generic.getComboBox().getRootMenu());
    EXPECT_TRUE (userLines.contains ("Save Preset #1000004")) << userLines.joinIntoString ("\n");
    EXPECT_TRUE (userLines.contains ("Delete Preset #1000005"));
    EXPECT_TRUE (userLines.contains ("Choose Preset Folder... #1000010"));

    // A typed name that would leave the presets folder is refused before anything is written.
    const auto before = snapshotHome();
    generic.showNameEditor();
    EXPECT_EQ (generic.getNameEditor().getText(), "MyPreset");
    generic.getNameEditor().setText ("../../escaped");
    generic.getNameEditor().onReturnKey();
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (snapshotHome(), before);
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
    kztest::runMessageLoopFor (20);

    generic.showNameEditor();
    generic.getNameEditor().setText ("Typed");
    generic.getNameEditor().onReturnKey();
    EXPECT_TRUE (presetsFolder().getChildFile ("Typed.zembrik_preset").existsAsFile());
    EXPECT_EQ (manager->getCurrentPreset()->name, "Typed");
}
