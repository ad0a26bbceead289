#include "unit/editor/EditorTestSupport.h"

#include "support/ScopedWrapperType.h"
#include "ui/editor/Dialog.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/controls/MainToolbarButton.h"

using cmn::FullClientDialog;
using kztest::EditorFixture;

namespace
{
/** Sends a press and a release through the window's peer, as the window system does: the
    framework finds the component under the point and applies the modal rules. */
void clickThroughPeer (juce::Component& component, juce::Point<int> local)
{
    auto* peer = component.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = peer->getComponent().getLocalPoint (&component, local).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 20);
}

/** One instance as a host holds it: a processor and its editor in a window of its own. */
struct Instance
{
    explicit Instance (int x)
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->setOpaque (true);
        editor->addToDesktop (0);
        editor->setTopLeftPosition (x, 40);
        editor->setVisible (true);

        // A control of the editor's, in the middle of its face.
        button.setBounds (400, 300, 60, 30);
        button.onClick = [this] { ++clicks; };
        editor->addAndMakeVisible (button);
    }

    ~Instance()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        kztest::runMessageLoopFor (20);
        editor->removeChildComponent (&button);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** The newest in-editor dialog, or null. */
    FullClientDialog* newestDialog() const
    {
        for (int i = editor->getNumChildComponents(); --i >= 0;)
            if (auto* d = dynamic_cast<FullClientDialog*> (editor->getChildComponent (i)))
                return d;
        return nullptr;
    }

    void clickButton() { clickThroughPeer (button, button.getLocalBounds().getCentre()); }

    ZembrikProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::TextButton button { "control" };
    int clicks = 0;
};

struct TwoInstances : ::testing::Test
{
    kztest::TempConfigFolder config;
    Instance first { 20 }, second { 940 };
};
} // namespace

// A question in one instance blocks its own editor and no other; a click in another instance
// reaches that instance's control and leaves the question alone.
TEST_F (TwoInstances, AQuestionBlocksOnlyItsOwnEditor)
{
    FullClientDialog::showOkCancel (*first.editor, "Delete the preset?", nullptr, "Delete");
    juce::Component::SafePointer<FullClientDialog> question (first.newestDialog());
    ASSERT_NE (question, nullptr);

    EXPECT_TRUE (first.button.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (second.button.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (dynamic_cast<cmn::PluginEditor&> (*second.editor).getToolbar()->getUndoButton().isCurrentlyBlockedByAnotherModalComponent());

    second.clickButton();
    EXPECT_EQ (second.clicks, 1) << "the other instance's control works";
    EXPECT_NE (question, nullptr);
    EXPECT_TRUE (question->isCurrentlyModal());
}

// An armed notice of one instance is closed by clicks in its own editor, not by clicks in
// another instance.
TEST_F (TwoInstances, AnArmedNoticeIgnoresClicksInAnotherInstance)
{
    FullClientDialog::showMessage (*first.editor, "Preset saved.", "Okay");
    juce::Component::SafePointer<FullClientDialog> notice (first.newestDialog());
    ASSERT_NE (notice, nullptr);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return notice->isClosableByOutsideClick(); }));

    second.clickButton();
    second.clickButton();
    EXPECT_EQ (second.clicks, 2);
    // A close would be posted by the click; once a later message has run, it would have.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    ASSERT_TRUE (kztest::runMessageLoopUntil ([done] { return *done; }));
    EXPECT_NE (notice, nullptr) << "closed by a click in another instance";

    // In its own editor, outside the box, the click closes it; the control behind stays untouched.
    clickThroughPeer (*first.editor, { 5, 480 });
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return notice == nullptr; }));
    EXPECT_EQ (first.clicks, 0);
}

// Each instance's dialog decides for its own editor, whichever was opened last: the older
// question can still be answered, and both editors stay blocked behind their dialogs.
TEST_F (TwoInstances, DialogsInTwoInstancesEachBlockTheirOwn)
{
    int answer = -1;
    FullClientDialog::showOkCancel (*first.editor, "Delete the preset?",
                                    std::unique_ptr<juce::ModalComponentManager::Callback> (
                                        juce::ModalCallbackFunction::create ([&answer] (int r) { answer = r; })),
                                    "Delete");
    auto* firstQuestion = first.newestDialog();
    FullClientDialog::showOkCancel (*second.editor, "Replace the preset?", nullptr, "Replace");
    auto* secondQuestion = second.newestDialog();
    ASSERT_NE (firstQuestion, nullptr);
    ASSERT_NE (secondQuestion, nullptr);
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), secondQuestion);

    EXPECT_TRUE (first.button.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_TRUE (second.button.isCurrentlyBlockedByAnotherModalComponent());

    auto* box = dynamic_cast<FullClientDialog::MessageBox*> (firstQuestion->getContent());
    ASSERT_NE (box, nullptr);
    auto& deleteButton = *box->getButtons().back(); // "Delete", at the top
    EXPECT_FALSE (deleteButton.isCurrentlyBlockedByAnotherModalComponent());
    clickThroughPeer (deleteButton, deleteButton.getLocalBounds().getCentre());
    EXPECT_EQ (answer, 1);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return first.newestDialog() == nullptr; }));
    EXPECT_EQ (second.newestDialog(), secondQuestion);
    EXPECT_TRUE (secondQuestion->isCurrentlyModal());
    EXPECT_FALSE (first.button.isCurrentlyBlockedByAnotherModalComponent());
}

//==============================================================================
// The editor deletes its dialogs when it goes; each gives the main window's title-bar buttons
// back, although it has already left the window when it is deleted.
TEST_F (EditorFixture, DeletedDialogsGiveTheTitleBarButtonsBack)
{
    kztest::ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    juce::DocumentWindow window ("main", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    auto& e = openEditor();
    window.setContentNonOwned (&e, true);

    cmn::Dialog::Options options;
    options.contentWidth = 200;
    options.contentHeight = 100;
    new cmn::Dialog (e, std::make_unique<juce::Component>(), std::move (options)); // owned by the editor's tree
    ASSERT_FALSE (window.getCloseButton()->isEnabled());
    ASSERT_FALSE (window.getMinimiseButton()->isEnabled());

    closeEditor(); // as the main window's content deletes it, inside the window
    EXPECT_TRUE (window.getCloseButton()->isEnabled());
    EXPECT_TRUE (window.getMinimiseButton()->isEnabled());
    window.clearContentComponent();
}
