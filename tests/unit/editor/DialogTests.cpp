/*
 * Drives one in-editor dialog directly over a plain component and checks its layout, painting,
 * ways of closing and effect on a standalone window. The fixture opens each dialog with a result
 * callback and a shared token, so a close shows up as a recorded number, a vanished safe pointer
 * and a dropped reference count. A close takes effect only once posted messages have run, so the
 * tests call `closed()` before they look at the results.
 */
#include <gtest/gtest.h>

#include "core/AppAdapterImpl.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/ScopedWrapperType.h"
#include "ui/editor/Dialog.h"

namespace
{
using kztest::ScopedWrapperType;

struct DialogFixture : ::testing::Test
{
    /** Opens a dialog with a 200 x 100 content over the 600 x 400 owner; results go to `results`. */
    cmn::Dialog* open (bool withCloseButton = true, bool noOutsideDismissal = false, int margin = 10)
    {
        // `options` is moved into the dialog, so the close button and the token's second reference
        // pass to it and none stays behind in this function.
        cmn::Dialog::Options options;
        options.contentWidth = 200;
        options.contentHeight = 100;
        options.margin = margin;
        options.noOutsideDismissal = noOutsideDismissal;
        if (withCloseButton)
            options.closeButton = std::make_unique<juce::TextButton> ("close");
        options.resultCallback = [this] (int result) { results.push_back (result); };
        options.sharedReference = held;
        auto* dialog = new cmn::Dialog (owner, std::make_unique<juce::Component>(), std::move (options));
        watched = dialog;
        return dialog;
    }

    /** Runs what was posted (a dialog deletes itself on a later turn of the loop): whether the
        dialog is gone then. */
    bool closed() { return kztest::dispatchPendingMessages() && watched == nullptr; }

    DialogFixture() { owner.setBounds (0, 0, 600, 400); }
    ~DialogFixture() override
    {
        // A test may end with its dialog still open. It is deleted here, while `owner` still
        // exists; after a normal close the safe pointer is null and the delete does nothing.
        delete watched.getComponent();
    }

    juce::Component owner;
    std::vector<int> results;
    std::shared_ptr<int> held = std::make_shared<int> (1);
    juce::Component::SafePointer<cmn::Dialog> watched;
};
} // namespace

TEST_F (DialogFixture, CoversItsOwnerAndCentresTheContentWithItsCloseButton)
{
    auto* dialog = open();
    EXPECT_EQ (dialog->getParentComponent(), &owner);
    EXPECT_EQ (dialog->getBounds(), owner.getLocalBounds());
    // Centred: (600 - 200) / 2 = 200 and (400 - 100) / 2 = 150. The content's right edge is at
    // 400, so the 28-pixel button at 365 ends 7 pixels short of it, 8 below its top.
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (200, 150, 200, 100));
    EXPECT_EQ (dialog->getCloseButton()->getBounds(), juce::Rectangle<int> (365, 158, 28, 28));
    EXPECT_EQ (held.use_count(), 2);

    // The dialog must follow its owner's size without being reopened: (800 - 200) / 2 = 300, (500
    // - 100) / 2 = 200.
    owner.setSize (800, 500);
    EXPECT_EQ (dialog->getBounds(), owner.getLocalBounds());
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (300, 200, 200, 100));
}

TEST_F (DialogFixture, PaintsTheVeilInsideItsMarginAndTheContentPanel)
{
    auto* dialog = open (false, false, 10);
    dialog->setColour (23, juce::Colour (0xff203040));
    dialog->setColour (16, juce::Colour (0xffa0a0a0));

    // The image starts fully transparent, so an alpha of 0 afterwards proves that nothing was
    // painted at that point.
    juce::Image image (juce::Image::ARGB, 600, 400, true);
    {
        juce::Graphics g (image);
        dialog->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (3, 200).getAlpha(), 0) << "outside the margin";
    EXPECT_EQ (image.getPixelAt (30, 200).getARGB(), 0x80000000u) << "the veil";
    EXPECT_EQ (image.getPixelAt (300, 200).getARGB(), 0xff203040u) << "the content panel";
    // A half-covering outline mixes red 0xa0 with the panel's 0x20 to about 0x60. The limit of
    // 0x40 lies above both the bare panel and the black veil.
    EXPECT_GT (image.getPixelAt (200, 200).getRed(), 0x40) << "its outline, half over the panel's edge";
}

// Clicks outside the content close it with 0; the test is on both axes.
TEST_F (DialogFixture, OutsideClicksCloseOnBothAxesUnlessDismissalIsOff)
{
    struct Case { juce::Point<float> at; bool noOutsideDismissal; bool closes; };
    // The content spans x 200 to 400 and y 150 to 250. The third and fourth points are outside on
    // one axis only, so a test that needed both axes would leave those dialogs open.
    const Case cases[] = {
        { { 300.0f, 200.0f }, false, false }, // inside the content
        { { 50.0f, 50.0f }, false, true },    // above and left of it
        { { 50.0f, 200.0f }, false, true },   // beside it at its height
        { { 300.0f, 20.0f }, false, true },   // above it within its width
        { { 50.0f, 200.0f }, true, false },   // outside, dismissal off
    };

    for (const auto& c : cases)
    {
        results.clear();
        auto* dialog = open (true, c.noOutsideDismissal);
        dialog->mouseDown (kztest::makeMouseEvent (*dialog, c.at));
        EXPECT_EQ (closed(), c.closes) << c.at.toString();
        if (c.closes)
        {
            EXPECT_EQ (results, std::vector<int> { 0 });
            EXPECT_EQ (held.use_count(), 1) << "the shared reference goes with the dialog";
        }
        // Removes the dialog of a case that must stay open, so the next case starts with an
        // uncovered owner. After a close this deletes null.
        delete watched.getComponent();
    }
}

TEST_F (DialogFixture, EscapeAndTheCloseButtonCloseWithZero)
{
    auto* dialog = open();
    // Escape counts only without modifiers. A refused key returns false and must not close, which
    // the single result below confirms.
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (closed());
    EXPECT_EQ (results, std::vector<int> { 0 });

    results.clear();
    dialog = open();
    // The click is delivered through the message loop, so both it and the dialog's deletion happen
    // inside `closed()`.
    dialog->getCloseButton()->triggerClick();
    EXPECT_TRUE (closed());
    EXPECT_EQ (results, std::vector<int> { 0 });
}

TEST_F (DialogFixture, GrowsASmallOwnerAndRestoresIt)
{
    owner.setSize (180, 120);
    open();
    // The 180 x 120 owner is smaller than the 200 x 100 content needs; it grows to 250 x 150, 50
    // more than the content each way.
    EXPECT_EQ (owner.getWidth(), 250);
    EXPECT_EQ (owner.getHeight(), 150);
    watched->close (0);
    EXPECT_TRUE (closed());
    EXPECT_EQ (owner.getWidth(), 180);
    EXPECT_EQ (owner.getHeight(), 120);
}

// In the standalone program the content drags the main window, and the window's title-bar
// buttons are off while the dialog is open.
TEST_F (DialogFixture, StandaloneDragsTheWindowAndLocksTheTitleBar)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    juce::DocumentWindow window ("main", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setBounds (0, 0, 640, 480);
    window.setContentNonOwned (&owner, false);
    // Taking the component as content lets the window resize it. The size is set again so that
    // (300, 200) is the middle of the dialog's content.
    owner.setBounds (0, 0, 600, 400);

    auto* dialog = open();
    EXPECT_FALSE (window.getCloseButton()->isEnabled());
    EXPECT_FALSE (window.getMaximiseButton()->isEnabled());

    dialog->mouseDown (kztest::makeMouseEvent (*dialog, { 300.0f, 200.0f }));
    EXPECT_TRUE (dialog->isDraggingWindow());
    dialog->mouseUp (kztest::makeMouseEvent (*dialog, { 300.0f, 200.0f }));
    EXPECT_FALSE (dialog->isDraggingWindow());

    dialog->close (0);
    EXPECT_TRUE (closed());
    EXPECT_TRUE (window.getCloseButton()->isEnabled());
    EXPECT_TRUE (window.getMinimiseButton()->isEnabled());
    // The window does not own `owner`, so it is detached while both still exist.
    window.clearContentComponent();
}
