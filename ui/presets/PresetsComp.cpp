/*
 * Runs the preset bar: two arrows and a combo box whose menu holds a row of action buttons and the
 * presets. A change of the manager's list rebuilds that menu from scratch. Deleting, and
 * overwriting another preset's file, are split in two: one method asks and returns at once, and a
 * confirm method carries on with the answer, reached through a safe pointer because the bar may be
 * gone by then. A save passes through the name check, the choice of a folder if none exists, the
 * overwrite question and the write, and only then removes the edited preset's former file.
 */
#include "ui/presets/PresetsComp.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/controls/FindParentEditor.h"
#include "ui/controls/MainToolbarButton.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/ColourTable.h"
#include "ui/look/IconGlyphs.h"
#include "ui/look/KvLook.h"
#include "ui/look/ThemeColour.h"
#include "ui/presets/PresetNameCheck.h"

namespace zbd
{
namespace
{
    std::unique_ptr<juce::ModalComponentManager::Callback> makeCallback (std::function<void (int)> fn)
    {
        // The factory function returns a bare new object; wrapping it at once gives it an owner.
        return std::unique_ptr<juce::ModalComponentManager::Callback> (juce::ModalCallbackFunction::create (std::move (fn)));
    }

    // Closes the menu holding the actions and the bar's own editor's dialogs; another
    // instance's open question must not vanish unanswered.
    void closeOwnModalComponents (juce::Component& toolbar, juce::Component& bar)
    {
        // Found before any is closed: a closed menu may take the toolbar with it.
        juce::Array<juce::Component::SafePointer<juce::Component>> menus;
        // The manager does not exist before something modal has been shown, and asking this way
        // does not create it.
        if (auto* manager = juce::ModalComponentManager::getInstanceWithoutCreating())
            for (int i = 0; i < manager->getNumModalComponents(); ++i)
                if (auto* modal = manager->getModalComponent (i); modal != nullptr && modal->isParentOf (&toolbar))
                    menus.add (modal);

        // Closing one menu may delete another, so each safe pointer is tested just before use. The
        // result 0 is also what the confirm methods here read as a refusal.
        for (auto& menu : menus)
            if (menu != nullptr)
                menu->exitModalState (0);

        // The cast fails when the bar sits in something other than a plugin editor; then there are
        // no dialogs of its own to cancel.
        if (auto* editor = dynamic_cast<cmn::PluginEditor*> (cmn::findParentEditor (&bar)))
            editor->cancelOwnModalComponents();
    }
} // namespace

//==============================================================================
PresetsComp::PresetActionToolbar::PresetActionToolbar (PresetsComp& bar)
    : owner (bar), presetManager (bar.productPresetManager)
{
    // The actions receive the bar as an argument and capture nothing, so the single pointer test
    // in makeButton covers them all.
    saveButton = makeButton (cmn::IconGlyphs::save, "Save preset", [] (PresetsComp& b) { b.showEditDialog(); });
    saveAsButton = makeButton (cmn::IconGlyphs::saveAs, "Save preset as", [] (PresetsComp& b) { b.showSaveAsDialog(); });
    deleteButton = makeButton (cmn::IconGlyphs::deletePreset, "Delete preset", [] (PresetsComp& b) { b.deleteCurrentPreset(); });
    openFolderButton = makeButton (cmn::IconGlyphs::openFolder, "Open Preset Folder", [] (PresetsComp& b) { b.openPresetFolder(); });
    resetButton = makeButton (cmn::IconGlyphs::reset, "Reset to defaults", [] (PresetsComp& b) { b.resetToCurrentPreset(); });
    searchButton = makeButton (cmn::IconGlyphs::search, "Search", [] (PresetsComp& b) { b.showSearchWindow(); });
}

PresetsComp::PresetActionToolbar::~PresetActionToolbar() = default;

std::unique_ptr<cmn::MainToolbarButton> PresetsComp::PresetActionToolbar::makeButton (const juce::String& glyph, const juce::String& tooltip,
                                                                                     std::function<void (PresetsComp&)> action)
{
    auto button = std::make_unique<cmn::MainToolbarButton>();
    button->setButtonText (glyph);
    button->setTooltip (tooltip);
    button->setGlyphScale (1.5f);
    // Posted, so the popup is closed before any dialog or window opens.
    button->onClick = [this, action]
    {
        // The toolbar may be destroyed between the click and this call. The bar deletes the
        // toolbar in its own destructor, so while the toolbar lives the reference to its owner is
        // good. The action is captured by value and does not depend on the button.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PresetActionToolbar> (this), action]
        {
            if (safeThis == nullptr)
                return;
            closeOwnModalComponents (*safeThis, safeThis->owner);
            action (safeThis->owner);
        });
    };
    addAndMakeVisible (*button);
    return button;
}

void PresetsComp::PresetActionToolbar::paint (juce::Graphics& g)
{
    g.fillAll (findThemeColour (*this, ThemeColourId::toolbarBackground));
}

void PresetsComp::PresetActionToolbar::resized()
{
    // The layout depends on the current preset as well as on the size: Save and Delete appear only
    // for a user preset. Buttons are squares of the row's height with a third of it between them.
    // For a user preset at 300 x 32 the first five start at x = 4, 46, 88, 130 and 172, and Delete
    // stands at 264, ending 4 pixels before the edge.
    const auto h = juce::jmax (0, getHeight());
    auto free = juce::jmax (0, getWidth() - 8);
    const auto gap = h / 3;
    auto x = 4;
    const auto user = owner.isUserPresetCurrent();

    const auto place = [&] (juce::Component& button)
    {
        // When room runs out, later buttons shrink, down to a width of 0, instead of leaving the
        // row: at 200 x 32 with a user preset the fifth button gets 24 pixels and Delete none.
        const auto side = juce::jmin (free, h);
        button.setBounds (x, 0, side, h);
        free -= side;
        x += side;
        const auto g = juce::jmin (free, gap);
        free -= g;
        x += g;
        button.setVisible (true);
    };

    place (*resetButton);
    if (user)
        place (*saveButton);
    else
        saveButton->setVisible (false);
    place (*saveAsButton);
    place (*openFolderButton);
    place (*searchButton);

    if (user)
    {
        // Delete is set against the right end of the remaining room, away from the other buttons.
        const auto side = juce::jmin (free, h);
        deleteButton->setBounds (x + free - side, 0, side, h);
        deleteButton->setVisible (true);
    }
    else
    {
        deleteButton->setVisible (false);
    }
}

//==============================================================================
PresetsComp::PresetsComp (PresetManager& manager)
    : kvb::PresetsComp (manager),
      productPresetManager (manager),
      look (cmn::KvLook::getSharedInstance()),
      saveWindow (*this),
      searchWindow (*this, manager)
{
    comboBox->getProperties().set ("Style", "PresetSelector");
    comboBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setOpaque (false);

    // Must exist before presetsListChanged() below, which puts it into the menu.
    actionToolbar = std::make_unique<PresetActionToolbar> (*this);
    actionToolbar->setSize (60, 32);

    auto makeArrow = [] (const juce::String& glyph)
    {
        auto arrow = std::make_unique<cmn::MainToolbarButton>();
        arrow->setButtonText (glyph);
        arrow->setGlyphScale (1.5f);
        return arrow;
    };
    previousButton = makeArrow (cmn::IconGlyphs::previous);
    setupNavigationButton (*previousButton, false);
    nextButton = makeArrow (cmn::IconGlyphs::next);
    setupNavigationButton (*nextButton, true);

    // Called here because a virtual call from the base constructor could not reach this override.
    presetsListChanged();

    saveWindow.getContent().onSave = [this] (const PresetSaveInfo& info) { handleSaveRequest (info); };

    setLookAndFeel (look.get());
    lookAndFeelChanged();
}

PresetsComp::~PresetsComp()
{
    // No callback may reach the product part once it starts going; the base leaves again harmlessly.
    productPresetManager.removeListener (this);
    // Comes after leaving the manager's listeners, so that a late list change cannot post a new
    // update behind it.
    cancelPendingUpdate();
    // Destroying the toolbar clears the safe pointers of clicks already posted, which then do
    // nothing.
    actionToolbar.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
bool PresetsComp::isUserPresetCurrent() const
{
    // Ownership is judged by vendor alone, compared with exact case; without a current preset the
    // answer is false.
    const auto current = productPresetManager.getCurrentPreset();
    return current != nullptr && current->vendor == productPresetManager.getUserVendor();
}

juce::Component* PresetsComp::getDialogParent() const
{
    // Prefers the enclosing editor, falls back to the direct parent, and gives null while the bar
    // is in no parent, which callers must expect.
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return nullptr;

    if (auto* editor = cmn::findParentEditor (parent))
        return editor;
    return parent;
}

//==============================================================================
int PresetsComp::addPresetItems (int firstItemId)
{
    // The order of the menu follows from when things are added: submenus of other vendors go in
    // during the loop, while the maker's and the user's presets are only gathered there and
    // appended afterwards, without a submenu of their own.
    auto* root = comboBox->getRootMenu();
    int maxId = firstItemId;

    // Every spelling of the maker's name goes into one maker group, so none hides another.
    VendorGroup makerGroup;
    juce::PopupMenu userMenu;

    for (auto& [vendor, group] : groupPresetItems (maxId))
    {
        // Tested before the user's vendor, so a user vendor that spells the maker's name lands in
        // the maker group. The items can be moved out because the grouped result is a temporary
        // that is not needed after the loop.
        if (vendor.equalsIgnoreCase (PresetManager::factoryVendor))
        {
            for (auto& [category, items] : group.categories)
                for (auto& item : items)
                    makerGroup.categories[category].push_back (std::move (item));
            for (auto& item : group.uncategorised)
                makerGroup.uncategorised.push_back (std::move (item));
        }
        else if (vendor == productPresetManager.getUserVendor())
        {
            userMenu = makeVendorMenu (group, false);
        }
        else
        {
            root->addSubMenu (vendor, makeVendorMenu (group, false));
        }
    }

    const auto flatten = [root] (const juce::PopupMenu& menu)
    {
        // Copies the top level of the menu; an item that has a submenu brings it along.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            root->addItem (juce::PopupMenu::Item (it.getItem()));
    };

    if (const auto makerMenu = makeVendorMenu (makerGroup, false); makerMenu.containsAnyActiveItems())
        flatten (makerMenu);

    // Without this test an empty user group would leave a separator with nothing below it.
    if (userMenu.containsAnyActiveItems())
    {
        root->addSeparator();
        flatten (userMenu);
    }

    return maxId;
}

void PresetsComp::presetsListChanged()
{
    // Nothing below may run while this returns true: the rest changes components and menus, which
    // belong to the message thread.
    if (deferToMessageThread (listChangePending))
        return;

    auto* root = comboBox->getRootMenu();
    root->clear();

    if (actionToolbar != nullptr)
    {
        // Called by hand because the toolbar's size may be unchanged while the current preset has
        // changed, and with it the choice of visible buttons.
        actionToolbar->resized();
        // The menu only borrows the toolbar, which stays owned by the bar. The false keeps a click
        // from triggering the menu item, so the menu does not close by itself; the posted action
        // in makeButton sees to that.
        root->addCustomItem (-1, *actionToolbar, 60, 32, false, nullptr, "Preset actions");
    }

    root->addSeparator();
    addPresetItems (0);
    root->addSeparator();
    updatePresetName();
}

//==============================================================================
void PresetsComp::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PresetsComp::mouseExit (const juce::MouseEvent&)
{
    // Moving from the bar onto one of its children also counts as an exit, but the mouse is then
    // still over the bar.
    if (! isMouseOver (true))
        repaint();
}

void PresetsComp::lookAndFeelChanged()
{
    // Colour() is transparent, which lets the frame drawn in paint() show through the combo box.
    comboBox->setColour (juce::ComboBox::backgroundColourId, juce::Colour());
    comboBox->setColour (juce::ComboBox::outlineColourId, juce::Colour());
    comboBox->setColour (juce::ComboBox::textColourId, findThemeColour (*this, ThemeColourId::panelText));

    nameEditor.setColour (juce::TextEditor::backgroundColourId, findThemeColour (*this, ThemeColourId::canvasBackground));
    nameEditor.setColour (juce::TextEditor::textColourId, findThemeColour (*this, ThemeColourId::panelText));
    // Taken from a fresh editor without a parent, so this is the default look's highlight and not
    // one set on the bar.
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::TextEditor().findColour (juce::TextEditor::highlightColourId));
    nameEditor.setColour (juce::TextEditor::outlineColourId, findThemeColour (*this, ThemeColourId::popupMenuOutline));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, findThemeColour (*this, ThemeColourId::textEditorCaret));
    nameEditor.setColour (juce::CaretComponent::caretColourId, findThemeColour (*this, ThemeColourId::textEditorCaret));

    // Passed on by hand, since these are not reached as ordinary children of the bar. The toolbar
    // is null when the destructor takes the look away, because it has been deleted just before;
    // hence the test.
    saveWindow.lookAndFeelChanged();
    searchWindow.lookAndFeelChanged();
    if (actionToolbar != nullptr)
        actionToolbar->lookAndFeelChanged();
}

void PresetsComp::paint (juce::Graphics& g)
{
    const auto box = comboBox->getBounds().toFloat();
    // The frame is 2 pixels short of the combo box at top and bottom, so its outline is not cut
    // off at the bar's edge.
    const juce::Rectangle<float> frame (box.getX(), box.getY() + 2.0f, juce::jmax (0.0f, box.getWidth()),
                                        juce::jmax (0.0f, box.getHeight() - 4.0f));

    g.setColour (findThemeColour (*this, ThemeColourId::selectedTabBackground).withAlpha ((juce::uint8) 128));
    g.fillRoundedRectangle (frame, 8.0f);
    g.setColour (findThemeColour (*this, ThemeColourId::outline));
    g.drawRoundedRectangle (frame, 8.0f, 1.0f);
}

void PresetsComp::resized()
{
    const auto w = getWidth(), h = getHeight();
    int left = 0, right = 0;

    // The arrows are squares of the bar's height and the combo box gets the rest: 200 x 24 gives
    // 24, 152 and 24. A narrow bar serves the left arrow first: 30 x 24 gives 24, 0 and 6. An
    // arrow that does not exist yet takes no room.
    if (previousButton != nullptr)
    {
        left = juce::jmin (w, h);
        previousButton->setBounds (0, 0, left, h);
    }
    if (nextButton != nullptr)
    {
        right = juce::jmin (w - left, h);
        nextButton->setBounds (w - right, 0, right, h);
    }

    comboBox->setBounds (left, 0, w - left - right, h);
    // The name editor lies exactly over the combo box, so it can take its place while a name is
    // typed.
    nameEditor.setBounds (comboBox->getBounds());
    repaint();
}

//==============================================================================
void PresetsComp::resetToCurrentPreset()
{
    // Resetting means loading the current preset again, which replaces the present settings by the
    // stored ones.
    if (auto current = productPresetManager.getCurrentPreset())
        productPresetManager.loadPreset (current, nullptr);
}

void PresetsComp::showEditDialog()
{
    const auto current = productPresetManager.getCurrentPreset();
    if (current == nullptr)
        return;

    // A preset that knows no file gets the path the manager derives from its vendor, category and
    // name.
    auto oldFile = current->file;
    if (oldFile == juce::File())
        oldFile = productPresetManager.getPresetFile (current->vendor, current->category, current->name);

    auto& dialog = saveWindow.getContent();
    dialog.setup (current.get(), oldFile);
    saveWindow.show();
    // Focus can be taken only by a component that is on screen, so this must follow show() and be
    // tested.
    if (dialog.getNameField().isShowing())
        dialog.getNameField().grabKeyboardFocus();
}

void PresetsComp::showSaveAsDialog()
{
    auto& dialog = saveWindow.getContent();
    // Unlike in showEditDialog(), no preset and no old file are handed over, as a new preset has
    // no predecessor to replace.
    dialog.setup (nullptr, {});
    saveWindow.show();
    if (dialog.getNameField().isShowing())
        dialog.getNameField().grabKeyboardFocus();
}

void PresetsComp::openPresetFolder()
{
    const auto folder = productPresetManager.getPresetsFolder();
    if (folder != juce::File() && folder.isDirectory())
        cmn::DesktopOpener::openFolder (*this, folder);
}

void PresetsComp::showSearchWindow()
{
    auto& window = searchWindow.getContent();
    // Rebuilds the index and clears the last text before the window becomes visible, so old
    // results do not flash up.
    window.refresh();

    const auto* editor = cmn::findParentEditor (this);
    // Leaves 70 pixels of the editor free and stays between 0 and 400: an editor 300 high gives
    // 230, one 500 high gives 400. Without an editor it is 400.
    const auto height = editor != nullptr ? juce::jlimit (0, 400, editor->getHeight() - 70) : 400;
    window.setSize (window.getWidth(), height);
    searchWindow.show();

    // Typing searches at once.
    if (window.getSearchField().isShowing())
        window.getSearchField().grabKeyboardFocus();
}

void PresetsComp::deleteCurrentPreset()
{
    const auto current = productPresetManager.getCurrentPreset();
    if (current == nullptr)
        return;

    auto* parent = getDialogParent();
    if (parent == nullptr)
        return;

    // Copied, since another preset may be current by the time the question is answered; the file
    // asked about is the one that counts.
    const auto file = current->file;
    if (! isPresetFileInFolder (file, productPresetManager.getPresetsFolder(), productPresetManager.getPresetFileExtension()))
    {
        cmn::FullClientDialog::showMessageWithCallback (*parent, "Unable to find preset file!", nullptr, "Okay");
        return;
    }

    // Returns before the answer is known; the deletion itself happens in confirmDeletePreset().
    cmn::FullClientDialog::showOkCancel (*parent, deleteQuestion (*current),
                                         makeCallback ([safeThis = juce::Component::SafePointer<PresetsComp> (this), file] (int result)
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->confirmDeletePreset (result, file);
                                         }),
                                         "Okay");
}

void PresetsComp::confirmDeletePreset (int result, const juce::File& file)
{
    // 0 stands for cancelling, and also for a dialog that was closed from outside.
    if (result == 0)
        return;

    // Checked again: the file may have changed while the question was open.
    const auto folder = productPresetManager.getPresetsFolder();
    if (! isPresetFileInFolder (file, folder, productPresetManager.getPresetFileExtension()))
        return;

    file.deleteFile();
    // Moves on to the default preset before the rescan, so that the list is not renewed while the
    // deleted preset is still the current one.
    if (auto defaultPreset = productPresetManager.getDefaultPreset())
        productPresetManager.loadPreset (defaultPreset, nullptr);
    productPresetManager.rescanPresetsFolder (productPresetManager.getPresetsFolder());
}

//==============================================================================
void PresetsComp::handleSaveRequest (const PresetSaveInfo& request)
{
    const juce::Component::SafePointer<PresetsComp> safeThis (this);
    // A copy, because the name is trimmed (" Pad " becomes "Pad") and the callbacks need the data
    // after the caller's object is gone.
    auto info = request;
    info.name = info.name.trim();

    if (const auto problem = checkPresetNameAndCategory (info.name, info.category); problem.isNotEmpty())
    {
        if (auto* parent = getDialogParent())
            cmn::FullClientDialog::showMessageWithCallback (*parent, problem, nullptr, "Okay");
        return;
    }

    const auto folder = productPresetManager.getPresetsFolder();
    if (folder != juce::File() && folder.isDirectory())
    {
        saveWithOverwriteCheck (safeThis, productPresetManager, info);
        return;
    }

    // Without a usable folder the user picks one first, and the save goes on from the callback
    // with the same data.
    chooseUserPresetFolder ([safeThis, info]
    {
        if (safeThis != nullptr)
            saveWithOverwriteCheck (safeThis, safeThis->productPresetManager, info);
    });
}

void PresetsComp::saveWithOverwriteCheck (juce::Component::SafePointer<PresetsComp> bar, PresetManager& manager,
                                          const PresetSaveInfo& info)
{
    // The file this save would write. Editing "Pad" and keeping its name and category makes it
    // equal to the previous file, so nothing is asked; renaming it to an existing "Bass" raises
    // the question.
    const auto target = manager.getPresetFile (manager.getUserVendor(), info.category, info.name);
    // Editing a preset under its own name replaces its own file: nothing to ask.
    const auto ownFile = info.previousFile != juce::File() && info.previousFile == target;

    if (target != juce::File() && target.existsAsFile() && ! ownFile && bar != nullptr)
    {
        if (auto* parent = bar->getDialogParent())
        {
            cmn::FullClientDialog::showOkCancel (*parent, "You are about to overwrite an existing preset! Are you sure you want to continue?",
                                                 makeCallback ([bar, info] (int result)
                                                 {
                                                     if (bar != nullptr)
                                                         bar->confirmOverwritePreset (result, info);
                                                 }),
                                                 "Okay");
            // The save is now in the hands of the dialog's callback; going on here would write
            // before the answer.
            return;
        }
    }

    saveAndRemovePrevious (bar, manager, info);
}

void PresetsComp::confirmOverwritePreset (int result, const PresetSaveInfo& info)
{
    if (result != 0)
        saveAndRemovePrevious (this, productPresetManager, info);
}

bool PresetsComp::saveAndRemovePrevious (juce::Component::SafePointer<PresetsComp> bar, PresetManager& manager,
                                         const PresetSaveInfo& info)
{
    // A failed write ends here, so the edited preset's old file is still there.
    if (! manager.saveUserPreset (info.name, info.category, bar != nullptr ? bar->getDialogParent() : nullptr))
        return false;

    // The edited preset's old file goes only now that its successor is safely written.
    const auto& previous = info.previousFile;
    const auto folder = manager.getPresetsFolder();
    // The old file goes only if there was one, if it is not the file just written, and if it
    // passes the check against the presets folder. Renaming "Pad" to "Pad 2" deletes the file of
    // "Pad"; saving under the same name makes both paths equal, and without the second test the
    // new file would be lost.
    if (previous != juce::File() && previous != manager.getPresetFile (manager.getUserVendor(), info.category, info.name)
        && isPresetFileInFolder (previous, folder, manager.getPresetFileExtension()))
    {
        previous.deleteFile();
        // The deleted file's preset is still in the manager's list until the folder is read again.
        manager.rescanPresetsFolder (folder);
    }

    return true;
}

//==============================================================================
void PresetsComp::showLoadPresetDialog()
{
    // Held in a member because the chooser must outlive this method: the dialog runs
    // asynchronously and ends with the object.
    loadChooser = std::make_shared<juce::FileChooser> ("Load Preset", productPresetManager.getPresetsFolder(),
                                                       "*" + productPresetManager.getPresetFileExtension(), true, false,
                                                       getTopLevelComponent());
    loadChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<PresetsComp> (this)] (const juce::FileChooser& fc)
                              {
                                  const auto file = fc.getResult();
                                  // A cancelled dialog yields an empty file.
                                  if (safeThis == nullptr || file == juce::File())
                                      return;
                                  safeThis->productPresetManager.loadExternalPreset (std::make_unique<kvb::Preset> (kvb::Preset::loadFromFile (file)),
                                                                              safeThis->getDialogParent());
                              });
}

void PresetsComp::copyPresetToClipboard()
{
    if (auto current = productPresetManager.getCurrentPreset())
        if (auto xml = current->createXml())
            juce::SystemClipboard::copyTextToClipboard (xml->toString());
}

void PresetsComp::pastePresetFromClipboard()
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    if (text.isEmpty())
        return;

    // Text that is not XML parses to null and is dropped without a message.
    if (auto xml = juce::parseXML (text))
        productPresetManager.loadExternalPreset (kvb::Preset::fromXml (xml.get()), getDialogParent());
}

PresetsComp::MenuActions PresetsComp::createMenuActions()
{
    MenuActions actions;
    const auto withName = [this] (std::function<void()> action)
    {
        // The returned action updates the shown name first and then runs the wrapped one. It holds
        // a plain pointer to the bar, so whoever keeps these actions must let go of them before
        // the bar dies.
        return [this, action]
        {
            updatePresetName();
            action();
        };
    };

    actions.reset = withName ([this] { resetToCurrentPreset(); });
    actions.saveAs = withName ([this] { showSaveAsDialog(); });
    actions.save = withName ([this] { showEditDialog(); });
    // Works in the same order as the wrapped actions but tests a safe pointer, so a call after the
    // bar is gone does nothing.
    actions.deletePreset = [safeThis = juce::Component::SafePointer<PresetsComp> (this)]
    {
        if (safeThis == nullptr)
            return;
        safeThis->updatePresetName();
        safeThis->deleteCurrentPreset();
    };
    actions.search = withName ([this]
    {
        // Follows the steps of showSearchWindow() without fitting the height to the editor, so the
        // window keeps its present size.
        auto& window = searchWindow.getContent();
        window.refresh();
        searchWindow.show();
        if (window.getSearchField().isShowing())
            window.getSearchField().grabKeyboardFocus();
    });
    actions.copy = withName ([this] { copyPresetToClipboard(); });
    actions.paste = withName ([this] { pastePresetFromClipboard(); });
    actions.loadFromFile = withName ([this] { showLoadPresetDialog(); });
    actions.openFolder = withName ([this] { openPresetFolder(); });
    // The empty callback means that nothing follows the choice of the folder, unlike in
    // handleSaveRequest().
    actions.chooseFolder = withName ([this] { chooseUserPresetFolder ({}); });
    return actions;
}
} // namespace zbd
