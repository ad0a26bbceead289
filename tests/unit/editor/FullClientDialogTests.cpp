#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/look/KvLook.h"

using cmn::FullClientDialog;

namespace
{
/** Records the result codes a callback hears, and whether it was deleted. */
struct ResultLog
{
    std::vector<int> results;
    bool callbackDeleted = false;
};

struct RecordingCallback : juce::ModalComponentManager::Callback
{
    explicit RecordingCallback (ResultLog& l) : log (l) {}
    ~RecordingCallback() override { log.callbackDeleted = true; }
    void modalStateFinished (int result) override { log.results.push_back (result); }
    ResultLog& log;
};

/** A sized content component. */
std::unique_ptr<juce::Component> content (int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (w, h);
    return c;
}

struct FullClientDialogTest : ::testing::Test
{
    FullClientDialogTest()
    {
        parent.setLookAndFeel (look.get());
        parent.setBounds (0, 0, 1024, 600);
    }

    ~FullClientDialogTest() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        kztest::runMessageLoopFor (30);
        parent.setLookAndFeel (nullptr);
    }

    /** Pumps messages until the dialog is gone (it closes on a later turn of the loop). */
    static bool closes (juce::Component::SafePointer<FullClientDialog>& dialog)
    {
        return kztest::runMessageLoopUntil ([&] { return dialog == nullptr; });
    }

    /** Whether the dialog is still there once everything posted so far has run (a close is posted). */
    static bool stays (juce::Component::SafePointer<FullClientDialog>& dialog)
    {
        return kztest::dispatchPendingMessages() && dialog != nullptr;
    }

    static FullClientDialog::MessageBox* boxOf (FullClientDialog* dialog)
    {
        return dynamic_cast<FullClientDialog::MessageBox*> (dialog->getContent());
    }

    /** The newest dialog over the parent. */
    FullClientDialog* newestDialog()
    {
        for (int i = parent.getNumChildComponents(); --i >= 0;)
            if (auto* d = dynamic_cast<FullClientDialog*> (parent.getChildComponent (i)))
                return d;
        return nullptr;
    }

    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getSharedInstance();
    juce::Component parent;
};
} // namespace

TEST_F (FullClientDialogTest, NullContentShowsNothing)
{
    EXPECT_EQ (FullClientDialog::show (parent, "t", nullptr, true, true, 0.5f), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

// The parent keeps its size; a content larger than the parent less 50 px is made that small
// (it scrolls its own rows), centred, at least 20 px from the dialog's left and top edges.
TEST_F (FullClientDialogTest, KeepsTheParentAndFitsTheContentInside)
{
    struct Case { int w, h; juce::Point<int> shown; };
    const Case cases[] = {
        { 400, 500, { 400, 500 } },
        { 700, 600, { 700, 550 } },
        { 1000, 500, { 974, 500 } },
        { 1000, 580, { 974, 550 } },
        { 974, 550, { 974, 550 } },
        { 2000, 2000, { 974, 550 } },
    };

    for (const auto& c : cases)
    {
        auto dialog = FullClientDialog::show (parent, "t", content (c.w, c.h), true, true, 0.5f);
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (parent.getBounds(), juce::Rectangle<int> (0, 0, 1024, 600)) << c.w << " x " << c.h;
        EXPECT_EQ (dialog->getBounds(), parent.getLocalBounds());

        const auto area = dialog->getContent()->getBounds();
        EXPECT_EQ (area, juce::Rectangle<int> (juce::jmax ((1024 - c.shown.x) / 2, 20), juce::jmax ((600 - c.shown.y) / 2, 20),
                                               c.shown.x, c.shown.y)) << c.w << " x " << c.h;

        FullClientDialog::closeAsync (dialog);
        EXPECT_TRUE (closes (dialog));
        EXPECT_EQ (parent.getBounds(), juce::Rectangle<int> (0, 0, 1024, 600));
    }
}

// Stacked dialogs: only the first dims, the parent keeps its size throughout, and the one left
// open stays modal, whichever closes first.
TEST_F (FullClientDialogTest, StackedDialogsLeaveTheParentAlone)
{
    for (const auto firstClosesFirst : { true, false })
    {
        auto first = FullClientDialog::show (parent, "1", content (700, 600), true, false, 0.5f);
        auto second = FullClientDialog::show (parent, "2", content (700, 700), true, false, 0.5f);
        EXPECT_FLOAT_EQ (first->getDimAlpha(), 0.5f);
        EXPECT_FLOAT_EQ (second->getDimAlpha(), 0.0f);
        EXPECT_EQ (parent.getHeight(), 600);
        EXPECT_EQ (second->getContent()->getHeight(), 550);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), second.getComponent());

        auto& closing = firstClosesFirst ? first : second;
        auto& staying = firstClosesFirst ? second : first;
        FullClientDialog::closeAsync (closing);
        EXPECT_TRUE (closes (closing));
        EXPECT_EQ (parent.getHeight(), 600);
        EXPECT_TRUE (staying->isCurrentlyModal());

        FullClientDialog::closeAsync (staying);
        EXPECT_TRUE (closes (staying));
        EXPECT_EQ (parent.getBounds(), juce::Rectangle<int> (0, 0, 1024, 600));
    }
}

// An outside click and Escape close a closable dialog only after its first 2000 ms.
TEST_F (FullClientDialogTest, OutsideClickAndEscapeArmAfterTwoSeconds)
{
    FullClientDialog::showMessage (parent, "Preset saved.", "Okay");
    juce::Component::SafePointer<FullClientDialog> byClick (newestDialog());
    FullClientDialog::showMessage (parent, "Preset saved.", "Okay");
    juce::Component::SafePointer<FullClientDialog> byEscape (newestDialog());
    ASSERT_NE (byClick, nullptr);
    ASSERT_NE (byEscape, nullptr);

    const auto outside = juce::Point<float> (5.0f, 5.0f);
    byClick->mouseDown (kztest::makeMouseEvent (*byClick, outside));
    EXPECT_TRUE (byEscape->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (stays (byClick));
    EXPECT_NE (byEscape, nullptr);

    kztest::runMessageLoopUntil ([&] { return byClick->isClosableByOutsideClick() && byEscape->isClosableByOutsideClick(); });
    EXPECT_TRUE (byEscape->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (closes (byEscape));
    EXPECT_NE (byClick, nullptr);

    // A click inside the content's margin drags instead of closing.
    const auto margin = byClick->getContent()->getBounds().getTopLeft().toFloat() - juce::Point<float> (10.0f, 10.0f);
    byClick->mouseDown (kztest::makeMouseEvent (*byClick, margin));
    EXPECT_TRUE (byClick->isDraggingContent());
    byClick->mouseUp (kztest::makeMouseEvent (*byClick, margin));
    EXPECT_TRUE (stays (byClick));

    byClick->mouseDown (kztest::makeMouseEvent (*byClick, outside));
    EXPECT_TRUE (closes (byClick));
}

// A question never arms: outside clicks and Escape leave it open.
TEST_F (FullClientDialogTest, QuestionsAreNotClosedByOutsideClicks)
{
    FullClientDialog::showOkCancel (parent, "Delete the preset?", nullptr, "Okay");
    juce::Component::SafePointer<FullClientDialog> dialog (newestDialog());
    kztest::runMessageLoopFor (2100);
    EXPECT_FALSE (dialog->isClosableByOutsideClick());
    dialog->mouseDown (kztest::makeMouseEvent (*dialog, { 5.0f, 5.0f }));
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (stays (dialog));
}

// OK reports 1, Cancel 0, the Dismiss button nothing; each closes the dialog.
TEST_F (FullClientDialogTest, OkCancelResults)
{
    struct Case { const char* press; std::vector<int> reported; };
    const Case cases[] = { { "Okay", { 1 } }, { "Cancel", { 0 } }, { "Dismiss", {} } };

    for (const auto& c : cases)
    {
        ResultLog log;
        FullClientDialog::showOkCancel (parent, "Overwrite?", std::make_unique<RecordingCallback> (log), "Okay");
        juce::Component::SafePointer<FullClientDialog> dialog (newestDialog());
        auto* box = boxOf (dialog);
        ASSERT_NE (box, nullptr);

        if (juce::String (c.press) == "Dismiss")
            dialog->getDismissButton()->triggerClick();
        else
            for (auto& button : box->getButtons())
                if (button->getButtonText() == c.press)
                    button->triggerClick();

        EXPECT_TRUE (closes (dialog)) << c.press;
        EXPECT_EQ (log.results, c.reported) << c.press;
        EXPECT_TRUE (log.callbackDeleted) << c.press;
    }
}

// Text height + 160 + 34 per button; buttons 238 x 28, the first entry at the top.
TEST_F (FullClientDialogTest, MessageBoxGeometry)
{
    for (const auto numButtons : { 1, 2, 3 })
    {
        std::vector<FullClientDialog::MessageBoxButtonSpec> specs;
        for (int i = 0; i < numButtons; ++i)
            specs.push_back ({ "Button " + juce::String (i), 10 + i });

        FullClientDialog::MessageBox box ("A message long enough to wrap onto a second line inside the box.", specs, ".");
        const auto textHeight = (int) box.getTextLayout().getHeight();
        EXPECT_GT (box.getTextLayout().getNumLines(), 1);
        EXPECT_EQ (box.getWidth(), 270);
        EXPECT_EQ (box.getHeight(), textHeight + 160 + 34 * numButtons);

        const auto& buttons = box.getButtons();
        ASSERT_EQ ((int) buttons.size(), numButtons);
        for (int i = 0; i < numButtons; ++i)
        {
            // Reversed: the list's first entry is the last button, laid out at the top.
            auto& button = *buttons[(size_t) (numButtons - 1 - i)];
            EXPECT_EQ (button.getButtonText(), "Button " + juce::String (i));
            EXPECT_EQ (button.resultCode, 10 + i);
            EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (16, box.getHeight() - 16 - 28 * (numButtons - i) - 6 * (numButtons - 1 - i), 238, 28));
        }
        EXPECT_EQ (box.getTextArea().getY(), 16.0f + 56.0f + 12.0f);
        EXPECT_EQ (box.getTextArea().getBottom(), (float) buttons.back()->getY() - 6.0f);
    }
}

// The dismiss button sits in the content's top-right corner; dragging keeps the content
// wholly inside the dialog and at least 20 px from its left and top edges.
TEST_F (FullClientDialogTest, DismissButtonAndDragging)
{
    auto dialog = FullClientDialog::show (parent, "t", content (300, 200), true, false, 0.5f);
    auto* c = dialog->getContent();
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (362, 200, 300, 200));
    EXPECT_EQ (dialog->getDismissButton()->getBounds(), juce::Rectangle<int> (634, 200, 28, 28));

    auto drag = [&] (juce::Point<float> from, juce::Point<float> to)
    {
        dialog->mouseDown (kztest::makeMouseEvent (*dialog, from));
        dialog->mouseDrag (kztest::makeMouseEvent (*dialog, to, juce::ModifierKeys::leftButtonModifier, from));
        dialog->mouseUp (kztest::makeMouseEvent (*dialog, to));
    };

    drag ({ 352.0f, 190.0f }, { 152.0f, 240.0f }); // by the margin, 200 left and 50 down
    EXPECT_EQ (c->getPosition(), juce::Point<int> (162, 250));
    EXPECT_EQ (dialog->getDismissButton()->getBounds().getTopLeft(), juce::Point<int> (434, 250));

    drag ({ 152.0f, 240.0f }, { -900.0f, -900.0f });
    EXPECT_EQ (c->getPosition(), juce::Point<int> (20, 20));

    drag ({ 15.0f, 15.0f }, { 3000.0f, 3000.0f });
    EXPECT_EQ (c->getBounds().getBottomRight(), juce::Point<int> (1024, 600));
}

TEST_F (FullClientDialogTest, PaintsTheVeilOnceThePanelAndItsShadow)
{
    auto first = FullClientDialog::show (parent, "1", content (300, 200), false, false, 0.5f);
    auto second = FullClientDialog::show (parent, "2", content (100, 100), false, false, 0.5f);

    juce::Image image (juce::Image::ARGB, 1024, 600, true);
    {
        juce::Graphics g (image);
        first->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0x80000000u) << "black at 0.5 over the editor";
    EXPECT_EQ (image.getPixelAt (512, 300), look->findColour (23)) << "the panel behind the content";
    EXPECT_GT (image.getPixelAt (512, 402).getAlpha(), 0x80) << "the shadow below the panel";

    juce::Image top (juce::Image::ARGB, 1024, 600, true);
    {
        juce::Graphics g (top);
        second->paint (g);
    }
    EXPECT_EQ (top.getPixelAt (5, 5).getAlpha(), 0) << "no second veil";
}
