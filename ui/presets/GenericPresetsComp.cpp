/*
 * Runs a preset bar: a combo box whose menu loads, saves, pastes and deletes presets, two optional
 * step buttons, and a name editor laid over the combo box. Menu actions go to the preset manager,
 * whose listener calls come back here, possibly on other threads. Those calls store the display
 * text or set a pending flag and trigger an async update, and handleAsyncUpdate() then touches the
 * widgets on the message thread. Item ids run on from one menu section to the next, so the
 * sections must be added in order.
 */
#include "ui/presets/GenericPresetsComp.h"
#include "platform/AppFolders.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/presets/PresetNameCheck.h"

namespace kvb
{
//==============================================================================
bool PresetsComp::PresetComboBox::keyPressed (const juce::KeyPress& key)
{
    // Keys with a modifier are left unhandled, so shortcuts such as Ctrl+Left can still reach a
    // parent component.
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
    {
        presetManager->selectAdjacentPreset (false);
        return true;
    }
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
    {
        presetManager->selectAdjacentPreset (true);
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        showPopup();
        return true;
    }
    return false;
}

//==============================================================================
PresetsComp::PresetsComp (PresetManager& manager)
    : presetManager (manager)
{
    presetManager.addListener (this);

    comboBox = std::make_unique<PresetComboBox> (presetManager);
    comboBox->setName ("Preset Manager");
    comboBox->setDescription ("Preset Manager");
    comboBox->setTooltip ("Use this menu to save and load plugin presets");
    addAndMakeVisible (*comboBox);
    comboBox->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00ffffff));
    comboBox->setColour (juce::ComboBox::textColourId, juce::Colour (0xffffffff));
    comboBox->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00ffffff));
    comboBox->setJustificationType (juce::Justification::centred);
    comboBox->setTextWhenNothingSelected ("No Preset selected...");

    // Ids 0, 1 and 2 are this component's own colours; paint() reads them back as background, text
    // and highlight and hands them to the combo box and the name editor.
    setColour (0, juce::Colour (0xff808080));
    setColour (1, juce::Colour (0xffffffff));
    setColour (2, juce::Colour (0xff00ffff));

    fillGenericMenu();

    // Added hidden; showNameEditor() reveals it over the combo box, whose bounds it shares.
    addChildComponent (nameEditor);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff00ffff));
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff00ffff));
    nameEditor.setFont (juce::Font (16.0f, juce::Font::bold));
    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.onReturnKey = [this] { nameEntered(); };
    nameEditor.onEscapeKey = [this] { hideNameEditor(); };
    // Clicking elsewhere abandons the name just as Escape does; only Return saves.
    nameEditor.onFocusLost = [this] { hideNameEditor(); };

    // Either button may be null; resized() then gives its width to the combo box.
    if (previousButton != nullptr)
        setupNavigationButton (*previousButton, false);
    if (nextButton != nullptr)
        setupNavigationButton (*nextButton, true);

    updatePresetName();
}

PresetsComp::~PresetsComp()
{
    // The listener goes first: once it is removed, no manager callback can queue a new update
    // behind the cancel.
    presetManager.removeListener (this);
    cancelPendingUpdate();
}

//==============================================================================
juce::String PresetsComp::getDisplayText() const
{
    // The copy is made under the lock because updatePresetName() may be replacing the string on
    // another thread.
    const juce::ScopedLock lock (displayTextLock);
    return displayText;
}

void PresetsComp::updatePresetName()
{
    // Composed here on any thread; the record is immutable and the current-preset pointer
    // and dirty flag are atomic. The combo box itself is touched only on the message thread.
    juce::String text;
    // A current preset without state counts as none: the text stays empty and the combo box shows
    // its "nothing selected" message.
    if (const auto current = presetManager.getCurrentPreset(); current != nullptr && current->hasState())
        text = current->name;
    // An edited preset named "Pad" is shown as "Pad*".
    if (presetManager.isDirty())
        text << "*";

    {
        const juce::ScopedLock lock (displayTextLock);
        displayText = text;
    }

    triggerAsyncUpdate();
}

void PresetsComp::handleAsyncUpdate()
{
    // The flag is cleared before the work, so a change reported meanwhile sets it again and gets
    // its own pass. The handlers called here run at once, since this already is the message
    // thread.
    if (listChangePending.exchange (false))
        presetsListChanged();
    if (currentChangePending.exchange (false))
        currentPresetChanged();

    // Read after the handlers, because currentPresetChanged() composes a new text. The extra
    // update which that triggers finds the text unchanged and ends there.
    const auto text = getDisplayText();
    // Set without notification, so showing a name is not taken for a choice made by the user.
    if (comboBox->getText() != text)
        comboBox->setText (text, juce::dontSendNotification);
}

bool PresetsComp::deferToMessageThread (std::atomic<bool>& pendingFlag)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return false;

    // The flag must be set before the update is triggered, or the handler could run first and miss
    // the change.
    pendingFlag = true;
    triggerAsyncUpdate();
    return true;
}

void PresetsComp::presetsListChanged()
{
    if (deferToMessageThread (listChangePending))
        return;
    fillGenericMenu();
}

void PresetsComp::presetDirtyStateChanged()
{
    // Needs no deferral: composing the text is allowed on any thread, and the combo box follows in
    // handleAsyncUpdate().
    updatePresetName();
}

void PresetsComp::currentPresetChanged()
{
    // A host restoring state calls this on its own thread: the menu is rebuilt on the message
    // thread later, never while waiting for it.
    if (deferToMessageThread (currentChangePending))
        return;
    updatePresetName();
    presetsListChanged();
}

//==============================================================================
void PresetsComp::fillGenericMenu()
{
    // The menu is rebuilt from nothing, each section returning the highest id it used. With preset
    // keys 0 to 4 the presets take ids 1 to 5 and "Reset" gets 6.
    auto* root = comboBox->getRootMenu();
    root->clear();
    auto id = addPresetItems (0);
    id = addPresetActionItems (id);
    id = addClipboardItems (id);
    addFolderItems (id);
}

juce::PopupMenu::Item PresetsComp::makePresetItem (int key, PresetManager::PresetPtr preset)
{
    juce::PopupMenu::Item item (preset->name);
    // Shifted by one because JUCE reserves item id 0 for a menu closed without a choice.
    item.itemID = key + 1;
    item.isEnabled = true;
    item.isTicked = false;
    // The action captures the preset itself rather than its key, so a list that changes while the
    // menu is open cannot redirect the choice. The safe pointer covers a bar deleted before the
    // action runs.
    item.action = [safeThis = juce::Component::SafePointer<PresetsComp> (this), preset]
    {
        if (safeThis == nullptr)
            return;
        safeThis->updatePresetName();
        safeThis->presetManager.loadPreset (preset, nullptr);
    };
    return item;
}

std::map<juce::String, PresetsComp::VendorGroup> PresetsComp::groupPresetItems (int& maxItemId)
{
    // juce::String orders by character code, so upper-case initials come first.
    std::map<juce::String, VendorGroup> groups;

    for (const auto& [key, preset] : presetManager.getPresetList())
    {
        auto item = makePresetItem (key, preset);
        maxItemId = juce::jmax (maxItemId, item.itemID);

        // Looking up a vendor or category creates its empty group on first use, so groups exist
        // only for presets in the list.
        auto& group = groups[preset->vendor];
        if (preset->category.isEmpty())
            group.uncategorised.push_back (std::move (item));
        else
            group.categories[preset->category].push_back (std::move (item));
    }

    return groups;
}

juce::PopupMenu PresetsComp::makeVendorMenu (VendorGroup& group, bool sortUncategorisedByName)
{
    juce::PopupMenu menu;
    // Categories come first, in the map's name order, and their items keep the order of the preset
    // list. Items are moved out, so the group cannot be used for a second menu.
    for (auto& [category, items] : group.categories)
    {
        juce::PopupMenu categoryMenu;
        for (auto& item : items)
            categoryMenu.addItem (std::move (item));
        menu.addSubMenu (category, categoryMenu);
    }

    // The sort is stable, so presets with equal names stay in list order.
    if (sortUncategorisedByName)
        std::stable_sort (group.uncategorised.begin(), group.uncategorised.end(),
                          [] (const juce::PopupMenu::Item& a, const juce::PopupMenu::Item& b) { return a.text < b.text; });

    for (auto& item : group.uncategorised)
        menu.addItem (std::move (item));
    return menu;
}

int PresetsComp::addPresetItems (int firstItemId)
{
    auto* root = comboBox->getRootMenu();
    int maxId = firstItemId;

    // The grouping runs once, before the first submenu is added, and raises maxId to the highest
    // preset id on the way.
    for (auto& [vendor, group] : groupPresetItems (maxId))
        root->addSubMenu (vendor, makeVendorMenu (group, true));

    return maxId;
}

void PresetsComp::addActionItem (int& id, const juce::String& text, std::function<void (PresetsComp&)> action)
{
    juce::PopupMenu::Item item (text);
    // The id is raised before use, so the caller's variable ends up holding the last id taken,
    // ready to be returned to the next section.
    item.itemID = ++id;
    item.isEnabled = true;
    item.action = [safeThis = juce::Component::SafePointer<PresetsComp> (this), action]
    {
        if (safeThis == nullptr)
            return;
        // Choosing an item can make the combo box show that item's text, such as "Reset"; the
        // update queued here brings the preset's name back.
        safeThis->updatePresetName();
        action (*safeThis);
    };
    comboBox->getRootMenu()->addItem (std::move (item));
}

int PresetsComp::addPresetActionItems (int firstItemId)
{
    comboBox->getRootMenu()->addSeparator();
    int id = firstItemId;

    addActionItem (id, "Reset", [] (PresetsComp& bar)
    {
        // Loading the current preset again discards the edits made since; with no current preset
        // nothing happens.
        if (auto current = bar.presetManager.getCurrentPreset())
            bar.presetManager.loadPreset (current, nullptr);
    });
    addActionItem (id, "Save Preset As", [] (PresetsComp& bar) { bar.showNameEditor(); });

    // This snapshot only decides which items appear. The actions ask for the current preset again
    // when clicked, as it may have changed since the menu was filled.
    const auto current = presetManager.getCurrentPreset();
    if (current == nullptr)
        return id;

    // Overwriting is offered only for a preset of the user's own vendor whose file is still on
    // disk; others can be stored through "Save Preset As".
    if (current->vendor == presetManager.getUserVendor() && current->file.existsAsFile())
        addActionItem (id, "Save Preset", [] (PresetsComp& bar)
        {
            if (auto preset = bar.presetManager.getCurrentPreset())
                bar.saveToPresetsFolder (preset->file.getRelativePathFrom (bar.presetManager.getPresetsFolder()));
        });

    // Any preset that came from a file gets this item; whether the file may go is decided in
    // deletePresetFile().
    if (current->file != juce::File())
        addActionItem (id, "Delete Preset", [] (PresetsComp& bar) { bar.deletePresetFile(); });

    return id;
}

int PresetsComp::addClipboardItems (int firstItemId)
{
    comboBox->getRootMenu()->addSeparator();
    int id = firstItemId;

    addActionItem (id, "Copy Current Preset", [] (PresetsComp& bar)
    {
        if (auto current = bar.presetManager.getCurrentPreset())
            if (auto xml = current->createXml())
                juce::SystemClipboard::copyTextToClipboard (xml->toString());
    });

    addActionItem (id, "Paste Preset", [] (PresetsComp& bar)
    {
        const auto text = juce::SystemClipboard::getTextFromClipboard();
        if (text.isEmpty())
            return;
        // Text that is not XML is ignored silently, while XML without a usable preset reaches
        // loadPastedPreset() and its failure message.
        if (auto xml = juce::parseXML (text))
            bar.loadPastedPreset (Preset::fromXml (xml.get()));
    });

    addActionItem (id, "Load Preset From File", [] (PresetsComp& bar)
    {
        // The chooser is kept as a member because the dialog is asynchronous and destroying its
        // FileChooser would close it.
        bar.chooser = std::make_shared<juce::FileChooser> ("Load Preset", bar.presetManager.getPresetsFolder(),
                                                            "*" + bar.presetManager.getPresetFileExtension(), true, false,
                                                            bar.getTopLevelComponent());
        bar.chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safeBar = juce::Component::SafePointer<PresetsComp> (&bar)] (const juce::FileChooser& fc)
                                  {
                                      const auto file = fc.getResult();
                                      // A cancelled dialog reports an empty file, which is skipped
                                      // rather than shown as a load failure.
                                      if (safeBar != nullptr && file != juce::File())
                                          safeBar->loadPastedPreset (std::make_unique<Preset> (Preset::loadFromFile (file)));
                                  });
    });

    return id;
}

int PresetsComp::addFolderItems (int firstItemId)
{
    comboBox->getRootMenu()->addSeparator();
    int id = firstItemId;

    if (presetManager.getPresetsFolder().isDirectory())
        addActionItem (id, "Go to Preset Folder...", [] (PresetsComp& bar)
        {
            const auto folder = bar.presetManager.getPresetsFolder();
            // Checked again on the click, since the folder may have been moved or deleted after
            // the menu was built.
            if (folder != juce::File() && folder.isDirectory())
                cmn::DesktopOpener::openFolder (bar, folder);
        });

    addActionItem (id, "Choose Preset Folder...", [] (PresetsComp& bar) { bar.chooseUserPresetFolder ({}); });
    return id;
}

//==============================================================================
bool PresetsComp::isPresetFileInFolder (const juce::File& file, const juce::File& folder, const juce::String& extension)
{
    // Deletion depends on this test: the file must exist, carry the preset extension and lie below
    // the folder at any depth. "Presets/Bass/Sub" passes for "Presets"; a file beside that folder
    // does not.
    return file != juce::File() && file.existsAsFile() && file.hasFileExtension (extension)
           && folder != juce::File() && file.isAChildOf (folder);
}

juce::String PresetsComp::deleteQuestion (const Preset& preset)
{
    juce::String which = "the preset \"" + preset.name + "\"";
    if (preset.category.isNotEmpty())
        which << " in category \"" << preset.category << "\"";

    return "Are you sure you want to delete " + which + "? This operation cannot be undone.";
}

void PresetsComp::deletePresetFile()
{
    const auto current = presetManager.getCurrentPreset();
    if (current == nullptr)
        return;

    // Taken now and captured by value, so the file deleted is the one named in the question even
    // if another preset is loaded while the dialog is open.
    const auto file = current->file;
    if (! isPresetFileInFolder (file, presetManager.getPresetsFolder(), presetManager.getPresetFileExtension()))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Preset Deletion", "Unable to find preset file!");
        return;
    }

    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Preset Deletion",
        deleteQuestion (*current), {}, {}, nullptr,
        juce::ModalCallbackFunction::create ([safeThis = juce::Component::SafePointer<PresetsComp> (this), file] (int result)
        {
            // Zero is the result for Cancel; the bar may also have been closed while the question
            // was showing.
            if (result == 0 || safeThis == nullptr)
                return;

            auto& manager = safeThis->presetManager;
            // The dialog may stay open for a long time, so the file and the presets folder are
            // tested again just before deleting.
            if (! isPresetFileInFolder (file, manager.getPresetsFolder(), manager.getPresetFileExtension()))
                return;

            file.deleteFile();
            // Loading the default preset first moves the manager off the deleted one before the
            // rescan drops it from the list.
            if (auto defaultPreset = manager.getDefaultPreset())
                manager.loadPreset (defaultPreset, nullptr);
            manager.rescanPresetsFolder (manager.getPresetsFolder());
        }));
}

void PresetsComp::loadPastedPreset (std::unique_ptr<Preset> preset)
{
    if (preset != nullptr && preset->hasState())
    {
        // Ownership becomes shared so that the same object can be registered as the external
        // preset and then loaded.
        std::shared_ptr<Preset> external (std::move (preset));
        presetManager.setExternalPreset (external);
        presetManager.loadPreset (external, nullptr);
        return;
    }

    // Posted, so the message box opens after the menu action or chooser callback that led here has
    // returned.
    juce::MessageManager::callAsync ([]
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset Load Failure",
                                                "Unable to load preset!", "OK");
    });
}

//==============================================================================
void PresetsComp::setupNavigationButton (juce::Button& button, bool isNext)
{
    if (auto* drawable = dynamic_cast<juce::DrawableButton*> (&button))
        if (drawable->getStyle() != juce::DrawableButton::ImageOnButtonBackground)
            drawable->setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);

    addAndMakeVisible (button);
    button.setWantsKeyboardFocus (false);

    const auto text = juce::String ("Go to ") + (isNext ? "next" : "previous") + " preset";
    button.setTitle (text);
    button.setTooltip (text);
    // A default juce::Colour is fully transparent, which hides the button's outline and background
    // and leaves its image.
    button.setColour (juce::ComboBox::outlineColourId, juce::Colour());
    button.setColour (juce::TextButton::buttonColourId, juce::Colour());
    button.onClick = [this, isNext] { presetManager.selectAdjacentPreset (isNext); };
}

void PresetsComp::chooseUserPresetFolder (std::function<void()> continuation)
{
    const auto start = AppFolders::getUserDocumentsFolder();

    chooser = std::make_shared<juce::FileChooser> ("Choose User Preset Folder", start, juce::String(), true, false, nullptr);
    // The chooser belongs to this bar: once the bar is gone it never reports.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [this, continuation] (const juce::FileChooser& fc)
                          {
                              const auto chosen = fc.getResult();
                              // Cancelling passes an empty path on, and the continuation runs
                              // either way, so it must check for itself that a folder now exists.
                              presetManager.setUserPresetFolder (chosen != juce::File() ? chosen.getFullPathName() : juce::String(), this);
                              if (continuation != nullptr)
                                  continuation();
                          });
}

void PresetsComp::showNameEditor()
{
    nameEditor.setVisible (true);
    nameEditor.toFront (false);
    nameEditor.setText ("MyPreset", false);
    // JUCE expects a component to be on screen before it takes the keyboard focus.
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
    // The range is cut to the text's length, so the whole suggestion is selected and the first key
    // typed replaces it.
    nameEditor.setHighlightedRegion ({ 0, 100 });
}

void PresetsComp::hideNameEditor()
{
    nameEditor.setVisible (false);
    // Queues a refresh, so the combo box shows the current preset's name again once it is
    // uncovered.
    updatePresetName();
}

void PresetsComp::nameEntered()
{
    // Hiding can make the editor lose focus and so call hideNameEditor(); that leaves its text
    // alone, so the name can still be read below.
    nameEditor.setVisible (false);
    const auto name = nameEditor.getText().trim();

    // The name becomes one file inside the presets folder.
    if (const auto problem = zbd::checkPresetNameAndCategory (name, {}); problem.isNotEmpty())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset Save Failure", problem);
        return;
    }

    const auto fileName = name + presetManager.getPresetFileExtension();
    const auto folder = presetManager.getPresetsFolder();

    // Without a presets folder the user picks one first, and the save follows as the continuation
    // with the name already captured.
    if (folder != juce::File() && folder.isDirectory())
        saveToPresetsFolder (fileName);
    else
        chooseUserPresetFolder ([this, fileName] { saveToPresetsFolder (fileName); });
}

void PresetsComp::saveToPresetsFolder (const juce::String& relativePath)
{
    const auto folder = presetManager.getPresetsFolder();
    // Needed even though nameEntered() tests the folder: the call may come from a folder dialog
    // that was cancelled.
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    const auto target = folder.getChildFile (relativePath);
    // A relative path can climb out: "../Pad" would land next to the presets folder and is refused
    // here.
    if (! target.isAChildOf (folder))
    {
        juce::Logger::writeToLog ("Refused to save a preset outside the presets folder: " + relativePath);
        return;
    }

    presetManager.savePresetAs (target);
}

//==============================================================================
void PresetsComp::resized()
{
    // w is the width still free and left the start of that space. At width 200 with both buttons,
    // they take 0 to 20 and 180 to 200, and the combo box gets x = 22 and width 156.
    auto w = getWidth();
    const auto h = getHeight();
    int left = 0;

    if (previousButton != nullptr)
    {
        const auto p = juce::jmin (w, 20);
        previousButton->setBounds (0, 0, p, h);
        w -= p;
        left = p;
    }

    if (nextButton != nullptr)
    {
        // Capped at the space left over, so a very narrow bar never yields a negative width.
        const auto n = juce::jmin (w, 20);
        nextButton->setBounds (left + w - n, 0, n, h);
        w -= n;
    }

    comboBox->setBounds (left + 2, 0, juce::jmax (0, w - 4), juce::jmax (0, h));
    nameEditor.setBounds (comboBox->getBounds());
    repaint();
}

void PresetsComp::paint (juce::Graphics& g)
{
    // Copied on each paint so that a colour changed on this component reaches its children. JUCE
    // ignores a colour set to its present value, so this does not keep triggering repaints.
    comboBox->setColour (juce::PopupMenu::backgroundColourId, findColour (0));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, findColour (0));
    comboBox->setColour (juce::PopupMenu::textColourId, findColour (1));
    nameEditor.setColour (juce::TextEditor::textColourId, findColour (1));
    nameEditor.setColour (juce::TextEditor::highlightColourId, findColour (2));
    nameEditor.setColour (juce::CaretComponent::caretColourId, findColour (2));

    g.setColour (findColour (0));
    // With both buttons present this matches the combo box's bounds: 20 pixels of button plus a
    // gap of 2 on each side make 22 and 44.
    g.fillRoundedRectangle (22.0f, 0.0f, (float) juce::jmax (0, getWidth() - 44), (float) juce::jmax (0, getHeight()), 5.0f);
}
} // namespace kvb
