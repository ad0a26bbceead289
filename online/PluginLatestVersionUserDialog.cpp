/*
 * Offers a newer release in a modal window and, on OK, sends the user to its download page. show()
 * hands a new dialog to a DialogWindow, which owns it from then on and runs without blocking the
 * caller. The constructor takes the address from the checker and builds the child components
 * before setting the size, because layout needs them. buttonClicked() ends the window's modal
 * state with 1 once the page was opened or 0 on Cancel, and that in turn leads to the deletion of
 * both.
 */
#include "online/PluginLatestVersionUserDialog.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/look/Drawables.h"
#include "ui/look/KvLook.h"

namespace cmn
{
namespace
{
std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (juce::Font (15.0f, juce::Font::plain));
    label->setJustificationType (juce::Justification::topLeft);
    label->setEditable (false, false, false);
    label->setMinimumHorizontalScale (1.0f); // wrap rather than squeeze
    return label;
}
} // namespace

PluginLatestVersionUserDialog::PluginLatestVersionUserDialog (const PluginLatestVersionChecker& checker,
                                                              PluginLatestVersionChecker::Version,
                                                              const juce::String& productName,
                                                              const juce::String& releaseNotes)
    : look (KvLook::getSharedInstance()), downloadUrl (checker.getDownloadUrl())
{
    // The shared pointer keeps the look alive for as long as this component refers to it; the
    // destructor clears the reference before the pointer is released.
    setLookAndFeel (look.get());

    // The _VER_ mark stands for the product name here, not for a version number.
    contentLabel = makeLabel ("Content Label",
                              juce::String ("A new version of '_VER_' is available - would you like to download it?")
                                  .replace ("_VER_", productName));
    notesLabel = makeLabel ("Change Log Label", "Release Notes:");

    okButton = std::make_unique<juce::TextButton> ("OK Button");
    okButton->setButtonText ("OK");
    cancelButton = std::make_unique<juce::TextButton> ("Cancel Button");
    cancelButton->setButtonText ("Cancel");

    notesEditor = std::make_unique<juce::TextEditor> ("Change Log");
    notesEditor->setMultiLine (true, true);
    notesEditor->setReturnKeyStartsNewLine (true);
    notesEditor->setReadOnly (true);
    notesEditor->setScrollbarsShown (true);
    notesEditor->setCaretVisible (false);
    notesEditor->setPopupMenuEnabled (false);
    // Passing false fills in the text without sending a change message.
    notesEditor->setText (releaseNotes, false);

    // Adding a child doesn't pass on ownership; the unique pointers still delete these components.
    for (auto* child : std::initializer_list<juce::Component*> { contentLabel.get(), notesLabel.get(), okButton.get(),
                                                                 cancelButton.get(), notesEditor.get() })
        addAndMakeVisible (child);

    okButton->addListener (this);
    cancelButton->addListener (this);

    // May be null, in which case paint() leaves the space empty.
    logo = createScaledDrawableFromResource (1.0f);
    // Comes last because it calls resized(), which uses the labels, editor and buttons without a
    // null check.
    setSize (518, 269);
}

PluginLatestVersionUserDialog::~PluginLatestVersionUserDialog()
{
    // A message still open over this dialog (its window was closed by the title bar) leaves the
    // modal state with it; otherwise it would block the editor from nowhere.
    for (auto* child : getChildren())
        if (auto* message = dynamic_cast<FullClientDialog*> (child))
            message->handleCommandMessage (FullClientDialog::closeCommandId);

    // The listeners are detached while the buttons still exist, since the members are destroyed
    // only after this body.
    okButton->removeListener (this);
    cancelButton->removeListener (this);
    setLookAndFeel (nullptr);
}

juce::DialogWindow* PluginLatestVersionUserDialog::show (const PluginLatestVersionChecker& checker,
                                                          PluginLatestVersionChecker::Version latest,
                                                          const juce::String& productName,
                                                          const juce::String& releaseNotes)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String ("A new version of '_VER_' is available").replace ("_VER_", productName);
    options.dialogBackgroundColour = juce::Colour (0xff0e1621);
    // The window takes ownership, so the dialog must not be deleted by anyone else.
    options.content.setOwned (new PluginLatestVersionUserDialog (checker, latest, productName, releaseNotes));
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    // The returned pointer is valid only until the window is dismissed and deletes itself; a
    // caller that keeps it longer needs a SafePointer.
    return options.launchAsync();
}

void PluginLatestVersionUserDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The texts have fixed places made for a size of 518 x 269, while the buttons hang from the
    // bottom right corner. At that size OK starts at x 340 and Cancel at x 424, both at y 232,
    // with 14 pixels between them.
    contentLabel->setBounds (88, 40, 397, 51);
    notesLabel->setBounds (22, 92, 341, 24);
    notesEditor->setBounds (24, 112, 476, 102);
    okButton->setBounds (w - 178, h - 37, 70, 28);
    cancelButton->setBounds (w - 94, h - 37, 70, 28);
}

void PluginLatestVersionUserDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::dialogBackground));
    // The logo ends at x 84, just left of the content label, which starts at 88.
    if (logo != nullptr)
        logo->drawWithin (g, { 20.0f, 17.0f, 64.0f, 64.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void PluginLatestVersionUserDialog::buttonClicked (juce::Button* button)
{
    // Outside a dialog window there is nothing to close, so both buttons do nothing, and OK
    // doesn't open the page either.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;

    if (button == okButton.get())
    {
        // Without a browser the window stays, under a message that shows the address; the
        // window deletes this dialog once it has left its modal state.
        if (DesktopOpener::openUrl (*this, downloadUrl))
            window->exitModalState (1);
    }
    else if (button == cancelButton.get())
    {
        // The deletion follows later from the message loop, so this callback still returns into a
        // live dialog.
        window->exitModalState (0);
    }
}
} // namespace cmn
