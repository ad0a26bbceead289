#include "PresetBrowserTestSupport.h"
#include "support/PeerInput.h"
#include "unit/editor/EditorTestSupport.h"
#include "ui/editor/PluginToolbar.h"

// The preset bar's windows in the product's editor on the screen, reached and used with the
// mouse and the keyboard through the editor's window.
namespace
{
struct PresetWindowKeys : kztest::EditorFixture
{
    zbd::PresetsComp& showEditorWithBar()
    {
        auto& e = openEditor();
        kztest::showOnDesktop (e);
        auto* bar = dynamic_cast<zbd::PresetsComp*> (e.getToolbar()->getPresetBar());
        jassert (bar != nullptr);
        return *bar;
    }

    /** Opens the preset menu and clicks one of the action buttons above the presets. */
    static bool clickAction (zbd::PresetsComp& bar, cmn::MainToolbarButton& (zbd::PresetsComp::PresetActionToolbar::*button)())
    {
        return kztest::openPopup (bar.getComboBox()) && bar.getActionToolbar() != nullptr
               && kztest::clickThroughPeer ((bar.getActionToolbar()->*button)());
    }

    /** The in-editor dialog on top, shown or closing, or null. */
    cmn::FullClientDialog* newestDialog() const
    {
        for (int i = editor->getNumChildComponents(); --i >= 0;)
            if (auto* d = dynamic_cast<cmn::FullClientDialog*> (editor->getChildComponent (i)))
                return d;
        return nullptr;
    }

    cmn::FullClientDialog::MessageBox* message() const
    {
        auto* d = newestDialog();
        return d != nullptr && d->isVisible() ? dynamic_cast<cmn::FullClientDialog::MessageBox*> (d->getContent()) : nullptr;
    }
};
} // namespace

// A refused name or category: the message closes (Return on it, or its dismiss button) and
// the keyboard is back in the field at fault, with the refused text selected, so typing
// mends it at once.
TEST_F (PresetWindowKeys, RefusedNameGivesTheKeyboardBackToTheField)
{
    auto& bar = showEditorWithBar();
    auto& dialog = bar.getSaveWindow().getContent();

    enum class Close { returnKey, dismissButton };
    struct Case
    {
        const char* name;
        const char* category;
        const char* said;
        Close close;
        bool categoryAtFault;
    };
    const Case cases[] = {
        { "   ", "", "Preset name must not be empty", Close::returnKey, false },
        { "a/b", "", "Preset name must not contain \"/\" or \"\\\"", Close::dismissButton, false },
        { "Lead", "   ", "Preset category must not be only blanks", Close::returnKey, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.said);
        ASSERT_TRUE (clickAction (bar, &zbd::PresetsComp::PresetActionToolbar::getSaveAsButton));
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return dialog.getNameField().hasKeyboardFocus (false); }, 10000));

        kztest::typeThroughPeer (*editor, c.name);
        EXPECT_EQ (dialog.getNameField().getText(), c.name);
        if (juce::String (c.category).isNotEmpty())
        {
            ASSERT_TRUE (kztest::clickThroughPeer (dialog.getCategoryField()));
            kztest::typeThroughPeer (*editor, c.category);
        }
        kztest::pressThroughPeer (*editor, juce::KeyPress::returnKey);
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return message() != nullptr; }, 10000));
        EXPECT_EQ (message()->getText(), c.said);

        if (c.close == Close::returnKey)
            kztest::pressThroughPeer (*editor, juce::KeyPress::returnKey);
        else
            ASSERT_TRUE (kztest::clickThroughPeer (*newestDialog()->getDismissButton()));
        // Gone, not only hidden: what follows its closing has run.
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return newestDialog() == nullptr; }, 10000));
        EXPECT_TRUE (bar.getSaveWindow().isVisible());

        auto& field = c.categoryAtFault ? dialog.getCategoryField() : dialog.getNameField();
        kztest::typeThroughPeer (*editor, "Solo");
        EXPECT_EQ (field.getText(), "Solo");

        kztest::pressThroughPeer (*editor, juce::KeyPress::escapeKey);
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ! bar.getSaveWindow().isVisible(); }, 10000));
    }
}

// Escape closes the search window, with the keyboard in its field (text typed or not) and in
// its list; the pedal is then uncovered.
TEST_F (PresetWindowKeys, EscapeClosesTheSearchWindow)
{
    auto& bar = showEditorWithBar();
    auto& frame = bar.getSearchWindow();
    auto& window = frame.getContent();

    struct Case
    {
        const char* typed;
        bool inList;
    };
    for (const auto& c : { Case { "", false }, Case { "def", false }, Case { "def", true } })
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.inList ? " in the list" : " in the field"));
        ASSERT_TRUE (clickAction (bar, &zbd::PresetsComp::PresetActionToolbar::getSearchButton));
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return frame.isShowing() && window.getSearchField().hasKeyboardFocus (false); }, 10000));

        if (*c.typed != 0)
        {
            const kztest::Awaited typed ([&] { return window.getSearchField().getText() == c.typed; });
            kztest::typeThroughPeer (*editor, c.typed);
            ASSERT_TRUE (typed.runMessageLoopUntilTrue (10000));
        }
        if (c.inList)
        {
            auto& list = window.getResultsList();
            ASSERT_TRUE (kztest::clickThroughPeer (list, { 40, 10 }));
            ASSERT_TRUE (list.hasKeyboardFocus (true));
        }

        const kztest::Awaited closed ([&] { return ! frame.isVisible(); });
        kztest::pressThroughPeer (*editor, juce::KeyPress::escapeKey);
        ASSERT_TRUE (closed.runMessageLoopUntilTrue (10000));
    }
}
