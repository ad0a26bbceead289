/*
 * Drives a live editor and checks its layout, menu, scaling, theming, dialogs and OpenGL surface.
 * A test first sets the wrapper type, settings or saved state it needs, since these act when the
 * editor opens; it then opens the editor and works it through clicks, synthetic mouse events or
 * direct calls. Clicks, relayouts and some closings are posted, so the message loop has to run
 * until a condition holds before their effect can be checked. The settings and the look are shared
 * instances, through which a change reaches an editor that is already open. References into an
 * editor are dead after closeEditor().
 */
#include "unit/editor/EditorTestSupport.h"

#include "app/settings/SettingsFile.h"
#include "core/PluginStateManager.h"
#include "core/PresetManager.h"
#include "support/MouseEvents.h"
#include "support/Pictures.h"
#include "ui/controls/LevelFader.h"
#include "ui/controls/MainToolbarButton.h"
#include "ui/editor/Dialog.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/MainMenu.h"
#include "ui/editor/PluginPanel.h"
#include "ui/editor/PluginSidePanel.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/editor/IRenderer.h"
#include "ui/look/IDraggableComponent.h"
#include "ui/look/KvLook.h"

#include <optional>
#include <thread>

using kztest::EditorFixture;
using kztest::EditorThreads;
using cmn::PluginEditor;

namespace
{
/** Every size an editor passes through. */
struct SizeRecorder : juce::ComponentListener
{
    // The destructor unregisters from the component, so a recorder has to be destroyed before the
    // component it watches.
    explicit SizeRecorder (juce::Component& c) : component (c) { component.addComponentListener (this); }
    ~SizeRecorder() override { component.removeComponentListener (this); }
    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        // Moves are ignored, so an empty list proves that no resize took place, even if the
        // component was repositioned.
        if (wasResized)
            sizes.push_back ({ c.getWidth(), c.getHeight() });
    }
    int count (juce::Point<int> size) const { return (int) std::count (sizes.begin(), sizes.end(), size); }

    juce::Component& component;
    std::vector<juce::Point<int>> sizes;
};

juce::StringArray menuTexts (PluginEditor& e)
{
    juce::StringArray texts;
    for (auto& item : e.getMainMenuItems())
        texts.add (item.text);
    return texts;
}

bool slideEnded (cmn::PluginSidePanel& panel)
{
    // False means the wait ran out. With no slide under way it is true at once, so call it only
    // after the slide has been started.
    return kztest::runMessageLoopUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (&panel); });
}

juce::ValueTree themeNamed (const juce::String& name)
{
    return cmn::SettingsFile::getInstance()->getTheme (name);
}

juce::Colour themeColour (const juce::String& name, const char* colourId)
{
    // The theme stores colours as hexadecimal text, which is parsed into the 32-bit ARGB value
    // that juce::Colour takes.
    return juce::Colour ((juce::uint32) themeNamed (name).getProperty (colourId).toString().getHexValue32());
}
} // namespace

//==============================================================================
// The toolbar's layout, from the product's 759 x 32 and at other widths.
TEST_F (EditorFixture, ToolbarLayout)
{
    // groupX is the left edge of the undo button, from which the other buttons of the group are
    // counted; scaleX is the left edge of the scale button.
    struct Case
    {
        int width;
        bool shellPresetBar;
        int groupX;
        juce::Rectangle<int> presetBar;
        int scaleX;
    };
    // Buttons are 37 wide on a 46 px pitch, which leaves gaps of 9. In the 490 case the preset bar
    // ends at 276 + 168 = 444, again 9 px before the scale button at 453.
    const Case cases[] = {
        { 759, false, 46, { 276, 2, 350, 28 }, 678 }, // the product's editor, 869 wide
        { 490, false, 46, { 276, 2, 168, 28 }, 453 }, // narrow: the preset bar ends before the scale slot
        { 690, false, 46, { 276, 2, 350, 28 }, 644 }, // an editor a host stretched to 800
        { 1200, true, 133, { 450, 2, 460, 28 }, 1041 }, // the shell's centred 460
    };

    auto& e = openSizedEditor ({ 869, 478 });
    auto* toolbar = e.getToolbar();
    // The toolbar starts at 15 and is 110 px narrower than the editor: 869 - 110 = 759. The same
    // rule gives 690 for an editor 800 wide.
    EXPECT_EQ (toolbar->getBounds(), juce::Rectangle<int> (15, 0, 759, 32));

    for (const auto& c : cases)
    {
        // The flag goes in before the new size, because it is the resize that lays the toolbar out
        // again. The first case is the toolbar's present size, so it checks the layout made on
        // opening.
        static_cast<kztest::SizedPanelEditor&> (e).shellPresetBar = c.shellPresetBar;
        toolbar->setSize (c.width, 32);
        const auto where = juce::String ("width ") + juce::String (c.width);

        EXPECT_EQ (toolbar->getMainMenuButton().getBounds(), juce::Rectangle<int> (0, 0, 37, 32)) << where;
        int x = c.groupX;
        for (auto* button : { &toolbar->getUndoButton(), &toolbar->getRedoButton(), &toolbar->getAButton(),
                              &toolbar->getBButton(), &toolbar->getAToBButton(), &toolbar->getBToAButton() })
        {
            EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (x, 0, 37, 32)) << where;
            // A->B does not advance x, so B->A is expected in the same place. With groupX 46 the
            // buttons lie at 46, 92, 138, 184, 230 and 230, and x ends at 276, where the preset
            // bar starts.
            if (button != &toolbar->getAToBButton())
                x += 46;
        }
        EXPECT_EQ (toolbar->getPresetBarArea(), c.presetBar) << where;
        EXPECT_EQ (toolbar->getScaleButton().getBounds(), juce::Rectangle<int> (c.scaleX, 0, 37, 32)) << where;
    }

    EXPECT_FALSE (toolbar->getInputMutedButton().isVisible());
}

// A shows only A->B and B only B->A, in one place; undo is disabled after the last undo.
TEST_F (EditorFixture, ToolbarFollowsTheStatesAndTheUndoManager)
{
    auto& e = openSizedEditor ({ 869, 478 });
    auto* toolbar = e.getToolbar();
    auto& undoManager = processor->getUndoManager();
    // Opening may leave undo steps behind; an empty history gives the undo button a known,
    // disabled start.
    undoManager.clearUndoHistory();
    kztest::dispatchPendingMessages(); // the undo manager's change message

    EXPECT_TRUE (toolbar->getAButton().getToggleState());
    EXPECT_FALSE (toolbar->getBButton().getToggleState());
    EXPECT_TRUE (toolbar->getAToBButton().isVisible());
    EXPECT_FALSE (toolbar->getBToAButton().isVisible());
    EXPECT_FALSE (toolbar->getUndoButton().isEnabled());
    EXPECT_EQ (toolbar->getUndoButton().getTooltip(), "Undo");

    toolbar->getAButton().triggerClick(); // already on: nothing
    kztest::dispatchPendingMessages(); // the click is posted
    EXPECT_FALSE (processor->getPresetManager()->isBStateActive());

    toolbar->getBButton().triggerClick();
    // The click is posted, so the button's own toggle state is awaited. It is an ASSERT because
    // the checks below mean nothing if the switch to B never happened.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return toolbar->getBButton().getToggleState(); }));
    EXPECT_FALSE (toolbar->getAButton().getToggleState());
    EXPECT_FALSE (toolbar->getAToBButton().isVisible());
    EXPECT_TRUE (toolbar->getBToAButton().isVisible());
    // Hidden buttons are laid out too, which is why the bounds of the invisible A->B can still be
    // compared.
    EXPECT_EQ (toolbar->getBToAButton().getBounds(), toolbar->getAToBButton().getBounds());
    // Switching to B is itself an undoable step; the history was empty before it.
    EXPECT_TRUE (toolbar->getUndoButton().isEnabled());

    // The logger is in place before the click, so that it catches the line written while the undo
    // runs.
    kztest::CapturingLogger log;
    toolbar->getUndoButton().triggerClick();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ! toolbar->getUndoButton().isEnabled(); }));
    EXPECT_TRUE (log.contains ("Undo started"));
    EXPECT_TRUE (toolbar->getRedoButton().isEnabled());
    // Undoing the switch makes A the active state again, and the toolbar follows without a click
    // on A.
    EXPECT_TRUE (toolbar->getAButton().getToggleState());
}

// In a host, a press on the toolbar never starts a window drag.
TEST_F (EditorFixture, ToolbarDragsNoHostWindow)
{
    kztest::ScopedWrapperType vst3 (juce::AudioProcessor::wrapperType_VST3);
    auto& e = openSizedEditor ({ 869, 478 });
    auto* toolbar = e.getToolbar();
    // The same press at (400, 10) does start a drag in the standalone test at the end, so only the
    // wrapper type and the window make the difference.
    toolbar->mouseDown (kztest::makeMouseEvent (*toolbar, { 400.0f, 10.0f }));
    EXPECT_FALSE (toolbar->getWindowDragState().dragging);
}

//==============================================================================
// Shown and hidden bounds, the dismiss button, header and content, and the overlay.
TEST_F (EditorFixture, SidePanelGeometry)
{
    auto& e = openSizedEditor ({ 869, 478 });
    auto* panel = e.getSidePanel();
    // The compact editor is its panel plus the 32 px toolbar: 478 + 32 = 510. The panel heights
    // below rest on this.
    ASSERT_EQ (e.getLocalBounds(), juce::Rectangle<int> (0, 0, 869, 510));
    EXPECT_EQ (panel->getTargetBounds (true), juce::Rectangle<int> (0, 0, 250, 510));
    EXPECT_EQ (panel->getTargetBounds (false), juce::Rectangle<int> (-250, 0, 250, 510));
    EXPECT_EQ (panel->getBounds(), panel->getTargetBounds (false)) << "added visible, off the left edge";
    // While the menu is closed the overlay has empty bounds, so it cannot swallow presses meant
    // for the editor.
    EXPECT_EQ (panel->getDismissOverlay()->getBounds(), juce::Rectangle<int>());

    e.getToolbar()->getMainMenuButton().triggerClick();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return panel->isPanelShowing(); }));
    EXPECT_TRUE (panel->isVisible());
    // The overlay covers the editor as soon as the panel counts as showing; the slide may still be
    // running.
    EXPECT_EQ (panel->getDismissOverlay()->getBounds(), e.getLocalBounds());
    ASSERT_TRUE (slideEnded (*panel));

    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 250, 510));
    // The button keeps 6 px to the top and to the right edge: 250 - 6 - 26 = 218.
    EXPECT_EQ (panel->getDismissButton()->getBounds(), juce::Rectangle<int> (218, 6, 26, 26));
    EXPECT_EQ (panel->getTitleBarComponent()->getBounds(), juce::Rectangle<int> (0, 0, 250, 64));
    // The content gets what the 64 px header leaves: 510 - 64 = 446.
    EXPECT_EQ (panel->getContent()->getBounds(), juce::Rectangle<int> (0, 64, 250, 446));
    EXPECT_FALSE (panel->getTitleLabel().isVisible());

    // A host resizing the editor keeps the open panel at the left edge, full height.
    e.setSize (869, 600);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 250, 600));

    // A press on the dimmed area closes the menu.
    panel->getDismissOverlay()->mouseDown (kztest::makeMouseEvent (*panel->getDismissOverlay(), { 600.0f, 300.0f }));
    ASSERT_TRUE (slideEnded (*panel));
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (-250, 0, 250, 600));
    EXPECT_EQ (panel->getDismissOverlay()->getBounds(), juce::Rectangle<int>());
    // Before its first opening the panel was visible but parked off the edge; after a close it is
    // really hidden.
    EXPECT_FALSE (panel->isVisible());
}

// A press on the dimmed area while the menu is still sliding in closes it, and its veil goes
// with it: the panel itself has not moved yet then.
TEST_F (EditorFixture, SidePanelClosedWhileSlidingInLeavesNoVeil)
{
    auto& e = openSizedEditor ({ 869, 478 });
    auto* panel = e.getSidePanel();
    auto* overlay = panel->getDismissOverlay();

    panel->setPanelVisible (true);
    ASSERT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (panel));
    // Precondition for what follows: the veil is up while the panel is still sliding, so the two
    // conditions below are false when they are made.
    EXPECT_EQ (overlay->getBounds(), e.getLocalBounds());

    // Both conditions are made before the press that fulfils them. The end of the slide alone
    // would not do, as the veil and the visibility are checked separately from the animator.
    const kztest::Awaited veilGone ([&] { return overlay->getBounds().isEmpty(); });
    const kztest::Awaited panelHidden ([&] { return ! panel->isVisible(); });
    overlay->mouseDown (kztest::makeMouseEvent (*overlay, { 600.0f, 300.0f }));
    ASSERT_TRUE (slideEnded (*panel));
    EXPECT_TRUE (veilGone.runMessageLoopUntilTrue()) << "the veil stayed";
    EXPECT_TRUE (panelHidden.runMessageLoopUntilTrue());
    EXPECT_EQ (panel->getBounds(), panel->getTargetBounds (false));

    // The menu opens and closes normally afterwards.
    panel->setPanelVisible (true);
    // Reopening shows that the interrupted slide left no state behind that would keep the veil
    // away or stop the panel short.
    ASSERT_TRUE (slideEnded (*panel));
    EXPECT_EQ (panel->getBounds(), panel->getTargetBounds (true));
    EXPECT_EQ (overlay->getBounds(), e.getLocalBounds());
}

// The panel's own rules, on the left and the right, in a parent narrower than the panel.
TEST (SidePanel, TargetBoundsAndLayout)
{
    juce::Component parent;
    parent.setSize (600, 400);
    // Declared after its parent, so the panel is destroyed first and can still take itself out of
    // it.
    cmn::PluginSidePanel panel ("Panel");
    parent.addAndMakeVisible (panel);

    struct Case { int parentWidth; bool onLeft; juce::Rectangle<int> shown, hidden; };
    // Shown bounds are clipped to the parent, hidden ones are not. On the right of 600 the panel
    // shows at 600 - 250 = 350 and hides at 600, just outside; in a parent of 200 it shows 200
    // wide but hides at its full 250.
    const Case cases[] = {
        { 600, true, { 0, 0, 250, 400 }, { -250, 0, 250, 400 } },
        { 600, false, { 350, 0, 250, 400 }, { 600, 0, 250, 400 } },
        { 200, true, { 0, 0, 200, 400 }, { -250, 0, 250, 400 } },
        { 200, false, { 0, 0, 200, 400 }, { 200, 0, 250, 400 } },
    };
    for (const auto& c : cases)
    {
        parent.setSize (c.parentWidth, 400);
        panel.setOnLeft (c.onLeft);
        EXPECT_EQ (panel.getTargetBounds (true), c.shown) << c.parentWidth << (c.onLeft ? " left" : " right");
        EXPECT_EQ (panel.getTargetBounds (false), c.hidden) << c.parentWidth << (c.onLeft ? " left" : " right");
    }

    // The default panel: a 15 px shadow strip at the outer side, the title label without a header.
    panel.setOnLeft (true);
    panel.setBounds (0, 0, 250, 400);
    // The shadow strip leaves 250 - 15 = 235 px. The button starts at 235 - 28 = 207 and ends at
    // 233, 2 px before the strip.
    EXPECT_EQ (panel.getDismissButton()->getBounds(), juce::Rectangle<int> (235 - 28, 2, 26, 26));
    // The label stops at 235 - 30 = 205, which keeps it 2 px clear of the dismiss button.
    EXPECT_EQ (panel.getTitleLabel().getBounds(), juce::Rectangle<int> (0, 0, 235 - 30, 30));
    EXPECT_EQ (panel.getTitleLabel().getText(), "Panel");
}

// Escape hides the open panel; a drag from outside into it pushes it towards its edge and
// closes it when released past half its width, else it slides back.
TEST_F (EditorFixture, SidePanelEscapeAndDragToClose)
{
    auto& e = openSizedEditor ({ 869, 478 });
    auto* panel = e.getSidePanel();
    // Without animation the panel jumps to its target, so its position can be checked right after
    // each call.
    panel->setAnimated (false);

    panel->setPanelVisible (true);
    // The key is reported as not consumed, yet the panel closes: the hiding is posted, which is
    // why it still shows on the next line.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (panel->isPanelShowing());
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ! panel->isPanelShowing(); }));

    for (const auto releaseAt : { 200.0f, 100.0f })
    {
        panel->setPanelVisible (true);
        // The press lies at 400, outside the 250 px panel. The first drag, to 240, brings the
        // pointer inside; the second carries it on to the release point.
        const juce::Point<float> press (400.0f, 200.0f);
        panel->globalMouseDrag (kztest::makeMouseEvent (e, { 240.0f, 200.0f }, juce::ModifierKeys::leftButtonModifier, press));
        panel->globalMouseDrag (kztest::makeMouseEvent (e, { releaseAt, 200.0f }, juce::ModifierKeys::leftButtonModifier, press));
        // The panel's right edge follows the pointer: at 200 the panel stands at 200 - 250 = -50,
        // at 100 it stands at -150.
        EXPECT_EQ (panel->getX(), juce::roundToInt (releaseAt) - 250);
        panel->globalMouseUp (kztest::makeMouseEvent (e, { releaseAt, 200.0f }));
        // Moved by 50 it comes back; moved by 150 (more than half of 250) it closes.
        EXPECT_EQ (panel->isPanelShowing(), releaseAt > 150.0f) << releaseAt;
        // The 150 here merely tells the two releases apart. The panel's own limit is half its
        // width, 125, and the shifts of 50 and 150 lie on either side of it.
        EXPECT_EQ (panel->getX(), releaseAt > 150.0f ? 0 : -250) << releaseAt;
    }
}

//==============================================================================
TEST (MainMenuHeader, VersionLineAndTitle)
{
    using Header = PluginEditor::MainMenuHeader;
    struct Case { int wrapperType; const char* line; };
    // Plug-in formats are named after the version; the standalone program gets the bare version
    // line.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, "Version 1.0.0, VST3" },
        { juce::AudioProcessor::wrapperType_VST, "Version 1.0.0, VST" },
        { juce::AudioProcessor::wrapperType_Standalone, "Version 1.0.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Header::makeVersionLine ("1.0.0", c.wrapperType), c.line);

    EXPECT_EQ (Header::makeTitle ("Korvane", "Zembrik"), "Korvane Zembrik");
    // A product name that already carries the company's name is used alone, so the name does not
    // appear twice.
    EXPECT_EQ (Header::makeTitle ("Korvane", "Korvane-Zembrik"), "Korvane-Zembrik");
}

// Items by wrapper type and by the presence of a standalone application; row height 38.
TEST_F (EditorFixture, MainMenuItems)
{
    struct Case { int wrapperType; bool application; juce::StringArray items; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, false, { "Check for latest update...", "About..." } },
        { juce::AudioProcessor::wrapperType_Standalone, false, { "Settings...", "Check for latest update...", "About..." } },
        { juce::AudioProcessor::wrapperType_Standalone, true, { "Settings...", "Check for latest update...", "About...", "Quit" } },
    };

    // createInstance is a process-wide pointer, so it is saved here and put back after the loop.
    // The checks inside are EXPECTs, which do not return early and skip the restoring line.
    const auto savedFactory = juce::JUCEApplicationBase::createInstance;
    for (const auto& c : cases)
    {
        kztest::ScopedWrapperType wrapper (c.wrapperType);
        // The factory is not there to build an application: a non-null pointer is enough to count
        // as a standalone application, and it adds the Quit item.
        juce::JUCEApplicationBase::CreateInstanceFunction factory = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        juce::JUCEApplicationBase::createInstance = c.application ? factory : nullptr;
        // The wrapper type and the factory are set before the editor opens, because the item list
        // depends on both.
        auto& e = openSizedEditor ({ 869, 478 });
        EXPECT_EQ (menuTexts (e), c.items);
        EXPECT_EQ (e.getNumRows(), c.items.size());
        // Closed inside the loop body, while the case's wrapper type is still in force.
        closeEditor();
    }
    juce::JUCEApplicationBase::createInstance = savedFactory;

    // Opened again after the factory is restored; font, row height and cursor do not belong to a
    // case.
    auto& e = openSizedEditor ({ 869, 478 });
    EXPECT_FLOAT_EQ (e.getMenuFont().getHeight(), 15.4f);
    EXPECT_EQ (e.getMenuRowHeight(), 38);
    EXPECT_EQ (e.getMouseCursorForRow (0), juce::MouseCursor::PointingHandCursor);
}

// Choosing a row hides the panel and runs the item on a later turn, never on a closed editor.
TEST_F (EditorFixture, MainMenuRunsItemsLater)
{
    auto& e = openSizedEditor ({ 869, 478 });
    auto* panel = e.getSidePanel();
    int runs = 0;
    // The new item becomes row 2, behind the two items a plug-in's menu has.
    e.getMainMenuItems().push_back ({ "Test", [&runs] { ++runs; } });
    auto& list = dynamic_cast<PluginEditor::MainMenuContent*> (panel->getContent())->getList();
    // A ListBox keeps its own row count. Without this call it would not know row 2, and selecting
    // it below would do nothing.
    list.updateContent();

    panel->setAnimated (false);
    panel->setPanelVisible (true);
    list.selectRow (2);
    EXPECT_FALSE (panel->isPanelShowing());
    // The selection is cleared at once, so choosing the same row again counts as a new choice; the
    // second half of the test relies on that.
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    // Still 0 although the panel has gone: the action is posted and does not run inside the list's
    // callback.
    EXPECT_EQ (runs, 0);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return runs > 0; }));
    EXPECT_EQ (runs, 1);

    // The item and the relayout 250 ms after the panel went find the editor gone.
    list.selectRow (2);
    // Closed before the posted action gets its turn. From here e, panel and list must not be used;
    // the counter lives in the test.
    closeEditor();
    // Running beyond 250 ms gives the delayed relayout the time to fire, so a callback that
    // touched the deleted editor would do so within the test.
    EXPECT_TRUE (kztest::runMessageLoopPastTimers (250));
    EXPECT_EQ (runs, 1);
}

//==============================================================================
// The constrainer's limits at construction, in the compact view, and what a host gets.
TEST_F (EditorFixture, SizeLimitsAndConstrainer)
{
    {
        auto& e = openSizedEditor ({ 869, 478 }, false);
        auto& c = e.getBoundsConstrainer();
        // The rectangles just carry four numbers. The minimum has to be exactly 800 x 600, while
        // the expected maximum is built from the actual one, so it only has to be no smaller:
        // 10000 passes, 700 fails.
        EXPECT_EQ (juce::Rectangle<int> (c.getMinimumWidth(), c.getMinimumHeight(), c.getMaximumWidth(), c.getMaximumHeight()),
                   juce::Rectangle<int> (800, 600, 800, 600).withWidth (juce::jmax (800, c.getMaximumWidth())).withHeight (juce::jmax (600, c.getMaximumHeight())));
        EXPECT_EQ (e.getConstrainer(), &c);
        closeEditor();
    }

    struct Case { juce::Point<int> panel, editor, maximum; };
    // The editor is the panel plus 32 px of toolbar, and that is also the minimum. The maximum
    // takes the larger of the editor and 800 x 600 on each axis: 869 x 510 gives 869 x 600, while
    // 900 x 732 exceeds both and stays.
    const Case cases[] = {
        { { 869, 478 }, { 869, 510 }, { 869, 600 } },
        { { 600, 400 }, { 600, 432 }, { 800, 600 } },
        { { 900, 700 }, { 900, 732 }, { 900, 732 } },
    };
    for (const auto& c : cases)
    {
        auto& e = openSizedEditor (c.panel);
        auto& limits = e.getBoundsConstrainer();
        EXPECT_EQ (e.getWidth(), c.editor.x);
        EXPECT_EQ (e.getHeight(), c.editor.y);
        EXPECT_EQ (juce::Point<int> (limits.getMinimumWidth(), limits.getMinimumHeight()), c.editor);
        EXPECT_EQ (juce::Point<int> (limits.getMaximumWidth(), limits.getMaximumHeight()), c.maximum);

        // What a host can ask for.
        for (const auto proposed : { juce::Point<int> (3000, 3000), juce::Point<int> (100, 100) })
        {
            juce::Rectangle<int> bounds (0, 0, proposed.x, proposed.y);
            limits.checkBounds (bounds, e.getBounds(), {}, false, false, true, true);
            // 3000 is cut to the maximum and 100 raised to the minimum, which is the fitted size.
            // The 1000 merely tells the two proposals apart.
            EXPECT_EQ (bounds.getWidth(), proposed.x > 1000 ? c.maximum.x : c.editor.x);
            EXPECT_EQ (bounds.getHeight(), proposed.y > 1000 ? c.maximum.y : c.editor.y);
        }

        // The resize corner was made in the host and is hidden by the fitted size.
        ASSERT_NE (e.getResizeCorner(), nullptr);
        EXPECT_FALSE (e.getResizeCorner()->isVisible());
        // Hidden, but still laid out: 18 px wide from 869 - 17 = 852, so it reaches 1 px past the
        // editor's edge.
        EXPECT_EQ (e.getResizeCorner()->getBounds(), juce::Rectangle<int> (c.editor.x - 17, c.editor.y - 17, 18, 18));
        closeEditor();
    }
}

// A host stretching the editor keeps the control panel centred under the toolbar; the
// bounds hook decides first.
TEST_F (EditorFixture, StretchedEditorAndBoundsHook)
{
    auto& e = openSizedEditor ({ 600, 400 });
    e.setSize (800, 600);
    // The panel keeps its 600 x 400. Only the horizontal rest is shared out, (800 - 600) / 2 =
    // 100; vertically it stays right under the toolbar.
    EXPECT_EQ (e.getControlPanel()->getBounds(), juce::Rectangle<int> (100, 32, 600, 400));
    EXPECT_EQ (e.getToolbar()->getBounds(), juce::Rectangle<int> (15, 0, 690, 32));

    int asked = 0;
    // Returning true makes the hook's bounds final, returning false hands the proposal on to the
    // ordinary check. The width 1234 is the test's signal to decline.
    e.boundsHook = [&asked] (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&, const juce::Rectangle<int>&, bool, bool, bool, bool)
    {
        ++asked;
        if (bounds.getWidth() == 1234)
            return false;
        bounds.setSize (50, 60);
        return true;
    };
    juce::Rectangle<int> bounds (0, 0, 700, 500);
    e.getBoundsConstrainer().checkBounds (bounds, e.getBounds(), {}, false, false, true, true);
    // 50 is far below this editor's minimum width of 600, which shows that the limits are not
    // applied after a hook that accepts.
    EXPECT_EQ (bounds.getWidth(), 50);
    bounds = { 0, 0, 1234, 500 };
    e.getBoundsConstrainer().checkBounds (bounds, e.getBounds(), {}, false, false, true, true);
    EXPECT_EQ (bounds.getWidth(), 800) << "the framework's check after a hook that declines";
    EXPECT_EQ (asked, 2);
}

// Limits of the full view and its build: saved size clamped into them, resizers shown.
TEST_F (EditorFixture, FullView)
{
    auto& e = openSizedEditor ({ 869, 478 });
    int minW, minH, maxW, maxH;
    e.getSizeLimits (minW, minH, maxW, maxH);
    // These limits come from the panel: 120 px wider and 200 px taller than 869 x 478. They differ
    // from the 620 x 500 minimum that the constrainer holds once the full view is built.
    EXPECT_EQ (juce::Rectangle<int> (minW, minH, maxW, maxH), juce::Rectangle<int> (989, 678, 10000, 10000));

    auto& ui = processor->getStateManager();
    struct Case { juce::Point<int> saved, expected; };
    // Each axis is clamped by itself: 100 x 100 rises to the minimum 620 x 500, and in 20000 x 900
    // only the width is cut.
    const Case cases[] = { { { 700, 550 }, { 700, 550 } }, { { 100, 100 }, { 620, 500 } }, { { 20000, 900 }, { 10000, 900 } } };
    for (const auto& c : cases)
    {
        // The saved size is written before the build, which reads it. The same editor is rebuilt
        // for each case, so building has to work repeatedly.
        ui.setUIStateValue ("wnd_width", c.saved.x);
        ui.setUIStateValue ("wnd_height", c.saved.y);
        e.buildFullView();
        EXPECT_EQ (juce::Point<int> (e.getWidth(), e.getHeight()), c.expected) << c.saved.toString();
        EXPECT_EQ (e.getBoundsConstrainer().getMinimumWidth(), 620);
        EXPECT_EQ (e.getBoundsConstrainer().getMinimumHeight(), 500);
        EXPECT_EQ (e.getBoundsConstrainer().getMaximumWidth(), 10000);
        EXPECT_TRUE (e.getResizeCorner()->isVisible());
        EXPECT_FLOAT_EQ (e.getViewScaleFactor(), 1.0f);
    }

    // The frame takes Ctrl+Up and Ctrl+Down; other keys stay the framework's.
    ASSERT_NE (e.getControlPanelFrame(), nullptr);
    // False leaves the key to the framework. Without Ctrl an arrow key is not taken, and Ctrl with
    // another key is not either.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (e.getControlPanelFrame()->isMinimised());
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0)));
}

TEST_F (EditorFixture, SizeLimitsWithoutAControlPanel)
{
    // An empty panel size stands for an editor with no control panel: the limits fall back to
    // fixed numbers, positions to (0, 0), and Ctrl+Down is not consumed as it is in the full view.
    auto& e = openSizedEditor ({ 0, 0 });
    int minW, minH, maxW, maxH;
    e.getSizeLimits (minW, minH, maxW, maxH);
    EXPECT_EQ (juce::Rectangle<int> (minW, minH, maxW, maxH), juce::Rectangle<int> (1024, 600, 10000, 10000));
    EXPECT_EQ (e.getRelativePanelPosition ({ 10, 10 }), juce::Point<float>());
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0)));
}

TEST_F (EditorFixture, RelativePanelPosition)
{
    auto& e = openSizedEditor ({ 800, 468 });
    ASSERT_EQ (e.getLocalBounds(), juce::Rectangle<int> (0, 0, 800, 500));
    // Inside the compact view's main panel, which lies below the toolbar.
    ASSERT_EQ (e.getMainPanel()->getBounds(), juce::Rectangle<int> (0, 32, 800, 468));
    // The toolbar's height is taken off before dividing: x is 400 / 800 = 0.5, y is (149 - 32) /
    // 468 = 117 / 468 = 0.25.
    EXPECT_EQ (e.getRelativePanelPosition ({ 400, 149 }), juce::Point<float> (0.5f, 0.25f));
    // Points outside the panel are clamped to the range 0 to 1 on each axis.
    EXPECT_EQ (e.getRelativePanelPosition ({ -50, 900 }), juce::Point<float> (0.0f, 1.0f));
}

// Standalone: no corner; the border covers the editor.
TEST_F (EditorFixture, StandaloneResizers)
{
    kztest::ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    auto& e = openSizedEditor ({ 869, 478 });
    EXPECT_EQ (e.getResizeCorner(), nullptr);
    EXPECT_EQ (e.getResizeBorder(), nullptr);
    // The border is made on the first request. Turning the resizers off later only hides it, so
    // the object is still there to be asked.
    e.installResizers (true);
    ASSERT_NE (e.getResizeBorder(), nullptr);
    EXPECT_EQ (e.getResizeBorder()->getBounds(), e.getLocalBounds());
    e.installResizers (false);
    EXPECT_FALSE (e.getResizeBorder()->isVisible());
}

//==============================================================================
// The active scale is a no-op; another scale posts one relayout that keeps the size fitted.
TEST_F (EditorFixture, ScaleChanges)
{
    auto& e = openSizedEditor ({ 869, 478 });
    auto* toolbar = e.getToolbar();
    auto settings = cmn::SettingsFile::getInstance();
    // Held by pointer so that it can be destroyed before the editor it listens to.
    auto recorder = std::make_unique<SizeRecorder> (e);
    auto& sizes = *recorder;

    // Item 2 stands for scale 1.0 and item 3 for 1.25. Choosing the scale in force has to post
    // nothing, so the loop runs before the list is checked for being empty.
    toolbar->scaleMenuItemChosen (2, 1.0f);
    e.setViewScaleFactor (1.0f);
    kztest::runMessageLoopFor (30);
    EXPECT_TRUE (sizes.sizes.empty());
    EXPECT_FLOAT_EQ (e.getViewScaleFactor(), 1.0f);

    toolbar->scaleMenuItemChosen (3, 1.0f);
    EXPECT_FLOAT_EQ (e.getViewScaleFactor(), 1.25f);
    // Transform, processor and settings change within the call; only the relayout waits for the
    // message loop.
    EXPECT_FLOAT_EQ (e.getTransform().mat00, 1.25f);
    EXPECT_FLOAT_EQ (processor->getViewScale(), 1.25f);
    EXPECT_FLOAT_EQ (settings->getFloat ("view_scale", 0.0f), 1.25f);
    // The scale lives in the editor's own transform. The desktop's global factor would scale other
    // editors in the process as well.
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    EXPECT_TRUE (sizes.sizes.empty()) << "the relayout is posted";

    toolbar->scaleMenuItemChosen (3, 1.25f); // picked again: nothing
    kztest::runMessageLoopFor (30);
    // The relayout grows the editor by 1 px each way and then restores it, since setting an
    // unchanged size would trigger no layout. One such step shows that the repeated pick posted no
    // second relayout.
    EXPECT_EQ (sizes.count ({ 870, 511 }), 1);
    EXPECT_EQ (sizes.sizes.back(), juce::Point<int> (869, 510));

    toolbar->scaleMenuItemChosen (0, 1.25f);
    toolbar->scaleMenuItemChosen (1, 1.25f);
    // Three scale changes in a row leave a relayout pending; the last value is the one expected in
    // the processor.
    e.setViewScaleFactor (0.75f);
    recorder.reset();
    closeEditor(); // the posted relayout finds no editor
    kztest::runMessageLoopFor (30);
    EXPECT_FLOAT_EQ (processor->getViewScale(), 0.75f);
}

// Two editors of two processors keep their own scales.
TEST_F (EditorFixture, TwoEditorsKeepTheirScales)
{
    // Declared before its editor, so that the processor is still alive when the editor is
    // destroyed.
    ZembrikProcessor other;
    // Each processor gets its scale before its editor is made, as the editor takes its starting
    // scale from there.
    other.setViewScale (1.25f);
    processor->setViewScale (1.0f);

    auto& first = openSizedEditor ({ 869, 478 });
    kztest::SizedPanelEditor second (other, { 869, 478 });
    // This editor is built directly, not through the fixture, so the test has to initialise it.
    second.initialise();

    EXPECT_FLOAT_EQ (first.getViewScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ (second.getViewScaleFactor(), 1.25f);

    first.setViewScaleFactor (1.5f);
    kztest::runMessageLoopFor (30);
    EXPECT_FLOAT_EQ (first.getTransform().mat00, 1.5f);
    EXPECT_FLOAT_EQ (second.getTransform().mat00, 1.25f);
    EXPECT_FLOAT_EQ (other.getViewScale(), 1.25f);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);

    // A host wrapper tells the processor before it deletes the editor; here the test has to do so,
    // while the editor still exists.
    other.editorBeingDeleted (&second);
}

// The host's scale multiplies the user's view scale and is never taken for the user's choice.
TEST_F (EditorFixture, TheHostScaleMultipliesTheViewScaleAndIsNotStored)
{
    auto settings = cmn::SettingsFile::getInstance();
    processor->setViewScale (1.25f);
    auto& e = openSizedEditor ({ 869, 478 });
    ASSERT_FLOAT_EQ (e.getTransform().mat00, 1.25f);

    struct Case { float host, transform; };
    // The transform is host times view: 1.5 * 1.25 = 1.875. Zero and NaN count as 1: after 1.5 the
    // transform returns to 1.25 and does not keep the last usable factor.
    const Case cases[] = { { 1.0f, 1.25f }, { 1.5f, 1.875f }, { 0.0f, 1.25f }, { std::nanf (""), 1.25f }, { 1.0f, 1.25f } };
    for (const auto& c : cases)
    {
        e.setScaleFactor (c.host); // as the framework's VST3 wrapper calls it
        EXPECT_FLOAT_EQ (e.getTransform().mat00, c.transform) << c.host;
        // The stored values are checked for each host factor, because saving the product would
        // multiply the host's scale in again at the next opening.
        EXPECT_FLOAT_EQ (e.getViewScaleFactor(), 1.25f) << c.host;
        EXPECT_FLOAT_EQ (processor->getViewScale(), 1.25f) << c.host;
        EXPECT_FLOAT_EQ (settings->getFloat ("view_scale", 0.0f), 1.25f) << c.host;
    }

    // The user's choice under a host scale of 2: the view scale changes, the host's stays.
    e.setScaleFactor (2.0f);
    e.setViewScaleFactor (0.75f);
    // 2.0 * 0.75 = 1.5: the new choice replaces the old 1.25 and is multiplied by the host's
    // factor, while 0.75 alone is saved.
    EXPECT_FLOAT_EQ (e.getTransform().mat00, 1.5f);
    EXPECT_FLOAT_EQ (e.getHostScaleFactor(), 2.0f);
    EXPECT_FLOAT_EQ (settings->getFloat ("view_scale", 0.0f), 0.75f);
    // The relayout is posted: it has run once the queue is empty.
    ASSERT_TRUE (kztest::dispatchPendingMessages());
    EXPECT_EQ (e.getLocalBounds(), juce::Rectangle<int> (0, 0, 869, 510)) << "the size stays in the editor's own units";
}

//==============================================================================
// A change of "theme_name" re-themes the open editor; an unknown name falls back to "Default".
TEST_F (EditorFixture, ThemeFollowsTheSettings)
{
    auto settings = cmn::SettingsFile::getInstance();
    settings->setProperty ("theme_name", "No such theme");
    auto& e = openSizedEditor ({ 869, 478 });
    // The fallback is written back to the settings, so the stored name matches the theme in use.
    EXPECT_EQ (settings->getString ("theme_name"), "Default");
    auto look = cmn::KvLook::getSharedInstance();
    // Colour id 0 of the look corresponds to the theme's "cr01".
    EXPECT_EQ (look->findColour (0), themeColour ("Default", "cr01"));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look.get());

    auto& list = dynamic_cast<PluginEditor::MainMenuContent*> (e.getSidePanel()->getContent())->getList();
    settings->setProperty ("theme_name", "Dark");
    EXPECT_EQ (look->findColour (0), themeColour ("Dark", "cr01"));
    // The list's background is checked besides the look, as the menu has to take the new colours
    // while it is open. No loop is run: on the message thread the change acts at once.
    EXPECT_EQ (list.findColour (juce::ListBox::backgroundColourId), themeColour ("Dark", "cr01"));

    settings->setProperty ("theme_name", "Light");
    EXPECT_EQ (list.findColour (juce::ListBox::backgroundColourId), themeColour ("Light", "cr01"));
}

// A change made on another thread re-themes on the message thread.
TEST_F (EditorThreads, ThemeChangedOnAnotherThread)
{
    auto settings = cmn::SettingsFile::getInstance();
    auto& e = openSizedEditor ({ 869, 478 });
    auto& list = dynamic_cast<PluginEditor::MainMenuContent*> (e.getSidePanel()->getContent())->getList();
    // join() returns once the property is set, so the change is over before the loop starts. The
    // list can take the new colour only when the message thread handles it.
    std::thread ([&] { settings->setProperty ("theme_name", "Dark"); }).join();
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return list.findColour (juce::ListBox::backgroundColourId) == themeColour ("Dark", "cr01"); }));
}

//==============================================================================
// Whatever size was saved (none, another, a damaged one), the product's editor opens at the
// size fitted to its compact panel, and the layout records that size.
TEST_F (EditorFixture, FactorySizes)
{
    struct Case { juce::Point<int> saved, expected; };
    // The cases are no saved size, a usable one that differs, one damaged axis and an absurdly
    // large height. None of them may influence the fitted size.
    const Case cases[] = {
        { { -1, -1 }, { 869, 510 } },
        { { 700, 500 }, { 869, 510 } },
        { { -5, 500 }, { 869, 510 } },
        { { 700, 2000000 }, { 869, 510 } },
    };
    for (const auto& c : cases)
    {
        auto& ui = processor->getStateManager();
        // Written anew for each case, since opening replaces the saved size with the fitted one.
        ui.setUIStateValue ("wnd_width", c.saved.x);
        ui.setUIStateValue ("wnd_height", c.saved.y);
        auto& e = openEditor();
        EXPECT_EQ (juce::Point<int> (e.getWidth(), e.getHeight()), c.expected) << c.saved.toString();
        EXPECT_EQ (processor->getSavedWindowSize(), c.expected);
        closeEditor();
    }
}

// Every dialog base in the editor's tree goes with the editor.
TEST_F (EditorFixture, DialogsGoWithTheEditor)
{
    auto& e = openSizedEditor ({ 869, 478 });
    cmn::Dialog::Options options;
    options.contentWidth = 100;
    options.contentHeight = 100;
    // The parent is the toolbar, not the editor itself, so the clean-up has to search the whole
    // tree. Nothing in the test owns the dialog; the SafePointer turns null once it is deleted.
    juce::Component::SafePointer<cmn::Dialog> nested (new cmn::Dialog (*e.getToolbar(), std::make_unique<juce::Component>(), std::move (options)));
    ASSERT_NE (nested, nullptr);
    closeEditor();
    EXPECT_EQ (nested, nullptr);
}

// Closing one editor leaves another instance's open question alone.
TEST_F (EditorFixture, ClosingAnEditorKeepsOtherEditorsDialogs)
{
    ZembrikProcessor other;
    kztest::SizedPanelEditor otherEditor (other, { 869, 478 });
    otherEditor.initialise();
    std::vector<int> answers;
    cmn::FullClientDialog::showOkCancel (otherEditor, "Overwrite the preset?",
                                         std::unique_ptr<juce::ModalComponentManager::Callback> (
                                             juce::ModalCallbackFunction::create ([&answers] (int r) { answers.push_back (r); })),
                                         "Okay");
    // The box has just been added, so it is the last child. The SafePointer lets the test see
    // whether it still exists later.
    juce::Component::SafePointer<juce::Component> question (otherEditor.getChildComponent (otherEditor.getNumChildComponents() - 1));

    auto& e = openSizedEditor ({ 869, 478 });
    // The second box is modal on top of the first, so closing its editor must end this one without
    // disturbing the one below.
    cmn::FullClientDialog::showMessage (e, "Preset saved.", "Okay");
    juce::Component::SafePointer<juce::Component> own (e.getChildComponent (e.getNumChildComponents() - 1));
    closeEditor();

    EXPECT_EQ (own, nullptr);
    // An ASSERT, because the next check dereferences the pointer.
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (question->isCurrentlyModal());
    EXPECT_TRUE (answers.empty());

    // The callback writes into the local vector, which is destroyed before the other editor. The
    // question therefore has to be answered here, while the vector still exists.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    kztest::dispatchPendingMessages(); // the cancelled boxes are deleted later
}

//==============================================================================
TEST_F (EditorFixture, NoPromoStampShowsNoBarAndWritesNothing)
{
    auto settings = cmn::SettingsFile::getInstance();
    settings->getTree().removeProperty ("pb", nullptr);
    auto& e = openSizedEditor ({ 869, 478 });
    EXPECT_EQ (e.getPromoBar(), nullptr);
    EXPECT_EQ (e.getHeight(), 510);
    closeEditor();
    // Neither opening nor closing the editor may create the property; this looks at the stored
    // tree directly.
    EXPECT_FALSE (settings->getTree().hasProperty ("pb"));

    // An unusable stamp is left as it is.
    settings->setProperty ("pb", "soon");
    auto& again = openSizedEditor ({ 869, 478 });
    EXPECT_EQ (again.getPromoBar(), nullptr);
    EXPECT_EQ (again.getHeight(), 510);
    closeEditor();
    EXPECT_EQ (settings->getProperty ("pb").toString(), juce::String ("soon"));
    // The settings instance is shared, so the unusable stamp is taken out again.
    settings->getTree().removeProperty ("pb", nullptr);
}

//==============================================================================
// What may still reach the editor while a dialog is modal.
TEST_F (EditorFixture, EventsAllowedPastAModalDialog)
{
    // Nothing but the marker interface sets this component apart from the plain one.
    struct Draggable : juce::Component, cmn::IDraggableComponent {};
    auto& e = openSizedEditor ({ 869, 478 });
    juce::Component plain;
    Draggable draggable;
    juce::AlertWindow alert ("t", "m", juce::MessageBoxIconType::NoIcon);
    for (auto* c : std::initializer_list<juce::Component*> { &plain, &draggable, &alert })
        e.addChildComponent (c); // in the editor's window, which its dialogs block

    auto makeContent = [] { auto c = std::make_unique<juce::Component>(); c->setSize (100, 100); return c; };
    // The two dialogs differ in the second flag, which allows closing by a click outside.
    auto closable = cmn::FullClientDialog::show (e, "t", makeContent(), true, true, 0.5f);
    auto question = cmn::FullClientDialog::show (e, "q", makeContent(), true, false, 0.5f);
    // A dialog does not accept outside clicks from the first moment, so the test waits until this
    // one does.
    kztest::runMessageLoopUntil ([&] { return closable->isClosableByOutsideClick(); });

    // The editor receives the event only past a dialog that an outside click may close; the
    // question blocks it.
    EXPECT_TRUE (closable->canModalEventBeSentToComponent (&e));
    EXPECT_FALSE (question->canModalEventBeSentToComponent (&e));
    for (auto* dialog : { closable.getComponent(), question.getComponent() })
    {
        EXPECT_FALSE (dialog->canModalEventBeSentToComponent (&plain));
        EXPECT_TRUE (dialog->canModalEventBeSentToComponent (&draggable));
        EXPECT_TRUE (dialog->canModalEventBeSentToComponent (&alert));
    }

    // The helper for content that closes its own dialog.
    cmn::closeEnclosingDialog (question->getContent());
    // The dialog is deleted on a later turn, so content can call the helper from its own handler
    // without being destroyed under it.
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return question == nullptr; }));
    // Null is accepted and ignored.
    cmn::closeEnclosingDialog (nullptr);
}

// Main-menu rows and header, painted in the theme's colours.
TEST_F (EditorFixture, MainMenuPainting)
{
    auto& e = openSizedEditor ({ 869, 478 });
    auto look = cmn::KvLook::getSharedInstance();

    // fill is the look's colour id, or empty for a row that paints no background.
    struct Case { bool selected, mouseOver; std::optional<int> fill; };
    // The mouse wins over the selection: a row that is both gets colour 4, not 0.
    const Case cases[] = { { false, false, {} }, { true, false, 0 }, { false, true, 4 }, { true, true, 4 } };
    for (const auto& c : cases)
    {
        // The image starts fully transparent, so alpha 0 in the corner proves that an idle row
        // filled nothing.
        juce::Image row (juce::Image::ARGB, 250, 38, true);
        {
            // The block ends the Graphics before the pixels are read.
            juce::Graphics g (row);
            e.paintMenuRow (0, g, 250, 38, c.selected, c.mouseOver);
        }
        const auto corner = row.getPixelAt (2, 2);
        if (c.fill)
            EXPECT_EQ (corner, look->findColour (*c.fill)) << c.selected << c.mouseOver;
        else
            EXPECT_EQ (corner.getAlpha(), 0);
        EXPECT_EQ (row.getPixelAt (5, 19), corner) << "text starts at x 12";
    }

    auto* header = e.getSidePanel()->getTitleBarComponent();
    juce::Image image (juce::Image::ARGB, 250, 64, true);
    {
        juce::Graphics g (image);
        header->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (2, 2), look->findColour (2));
    // The logo covers 16 to 47 on both axes, so (32, 32) lies within it while (2, 2) and (60, 60)
    // show plain header.
    EXPECT_NE (image.getPixelAt (32, 32), look->findColour (2)) << "the logo, 32 x 32 at (16, 16)";
    EXPECT_EQ (image.getPixelAt (60, 60), look->findColour (2));
}

// The right panel sits at the right edge and takes room only while it is visible.
TEST_F (EditorFixture, RightPanel)
{
    auto& e = openSizedEditor ({ 600, 400 });
    e.setSize (800, 600);
    auto* right = e.getRightPanel();
    EXPECT_FALSE (right->isVisible());
    // 800 - 250 = 550 from the left, and 600 - 32 = 568 high. The hidden panel has its bounds
    // already but takes no room, so the control panel stays at 100.
    EXPECT_EQ (right->getBounds(), juce::Rectangle<int> (550, 32, 250, 568));
    EXPECT_EQ (right->getCloseButton()->getBounds(), juce::Rectangle<int> (222, 2, 26, 26));
    EXPECT_EQ (e.getControlPanel()->getX(), 100);

    right->setVisible (true);
    // Showing the panel does not change the editor's size, so the layout is asked for directly.
    e.resized();
    // (550 - 600) / 2 = -25: a control panel wider than the room left stays centred and sticks out
    // on both sides.
    EXPECT_EQ (e.getControlPanel()->getX(), -25) << "centred in the 550 px left of the panel";
    right->getCloseButton()->triggerClick();
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ! right->isVisible(); }));
}

// A software-painted component over renderers leaves their areas to the OpenGL drawing.
TEST_F (EditorFixture, ExcludeRendererAreas)
{
    // The drawing calls are empty, because only the place and the visibility of a renderer matter
    // here.
    struct Renderer : juce::Component, cmn::IRenderer
    {
        void rendererAttached (RenderContext&) override {}
        void renderFrame (RenderContext&, juce::Rectangle<int>) override {}
        void rendererDetached (RenderContext&) override {}
    };

    auto& e = openSizedEditor ({ 600, 400 });
    juce::Component holder, painter;
    Renderer shown, hidden;
    holder.setBounds (0, 100, 400, 300);
    shown.setBounds (10, 10, 50, 40);
    hidden.setBounds (100, 10, 50, 40);
    painter.setBounds (0, 50, 600, 400);
    e.addAndMakeVisible (holder);
    e.addAndMakeVisible (painter);
    holder.addAndMakeVisible (shown);
    holder.addChildComponent (hidden);

    // Showing needs a window: the editor goes on the desktop for this.
    e.addToDesktop (0);
    e.setVisible (true);
    juce::Image image (juce::Image::ARGB, 600, 400, true);
    juce::Graphics g (image);
    e.excludeRendererAreas (g, painter);
    // The renderer is at (10, 110) in the editor, holder offset included; the painter starts at y
    // 50, which makes it (10, 60).
    EXPECT_FALSE (g.clipRegionIntersects ({ 10, 60, 50, 40 })) << "the shown renderer, in the painter's coordinates";
    EXPECT_TRUE (g.clipRegionIntersects ({ 100, 60, 50, 40 })) << "a hidden one is painted over";
    e.removeFromDesktop();
    // Both components are locals, so they leave the editor before they are destroyed.
    e.removeChildComponent (&holder);
    e.removeChildComponent (&painter);
}

// On the screen the render manager is attached to the editor; taken out of its window, detached.
TEST_F (EditorFixture, RenderManagerFollowsTheWindow)
{
    auto& e = openSizedEditor ({ 869, 478 });
    EXPECT_FALSE (e.getRenderManager().isAttached());

    juce::Component window;
    window.setBounds (0, 0, 869, 510);
    window.addToDesktop (0);
    window.setVisible (true);
    window.addAndMakeVisible (e);
    // The editor becomes the target as soon as it is placed in a showing window.
    EXPECT_EQ (e.getRenderManager().getTarget(), &e);
    kztest::runMessageLoopFor (50);

    window.removeChildComponent (&e);
    // Checked without running the loop: detaching must be complete when the editor leaves its
    // window.
    EXPECT_FALSE (e.getRenderManager().isAttached());
    window.removeFromDesktop();
}

// The editor in a real window: with nothing drawn through OpenGL the framework paints it
// directly; a renderer showing puts it on the OpenGL surface, which composites the painted tree
// over the renderer's drawing; when the renderer goes, so does the surface.
TEST_F (EditorFixture, OnScreenWithAndWithoutTheOpenGLSurface)
{
    struct BlueSquare : juce::Component, cmn::IRenderer
    {
        void rendererAttached (RenderContext&) override {}
        void renderFrame (RenderContext& rc, juce::Rectangle<int>) override
        {
            ++frames;
            // Without a drawing context the frame is still counted, but nothing is drawn.
            if (rc.vg != nullptr)
                cmn::fillRectangle (*rc.vg, getLocalBounds().toFloat(), juce::Colours::blue);
        }
        void rendererDetached (RenderContext&) override {}
        void paint (juce::Graphics&) override {}
        // Atomic, because frames may be drawn on another thread than the one that reads the count.
        std::atomic<int> frames { 0 };
    };

    auto& e = openSizedEditor ({ 869, 478 });
    // Made before what changes the picture: the pixel shows the change.
    juce::Image shown;
    auto showing = [&] (juce::Point<int> at, juce::Colour colour)
    {
        // The point and the colour are captured by value, as the condition outlives this call.
        // Each try stores its picture in shown, so later checks look at the picture that met the
        // condition.
        return kztest::Awaited ([&, at, colour]
        {
            shown = kztest::grabWindow (e);
            return shown.isValid() && shown.getPixelAt (at.x, at.y) == colour;
        });
    };
    const juce::Colour panelWithoutArtwork (0xff17212b);
    const auto painted = showing ({ 600, 200 }, panelWithoutArtwork);
    e.setOpaque (true);
    e.addToDesktop (0);
    e.setTopLeftPosition (20, 20);
    e.setVisible (true);
    auto& manager = e.getRenderManager();
    ASSERT_EQ (manager.getTarget(), &e);

    const auto background = cmn::KvLook::getSharedInstance()->findColour (0);
    // Counts pixels that differ from the background within the main-menu button, 37 x 32 at x 15.
    // An invalid picture gives 0 and so fails the checks below.
    auto glyphPixels = [&] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < 32 && image.isValid(); ++y)
            for (int x = 15; x < 15 + 37; ++x)
                count += image.getPixelAt (x, y) != background ? 1 : 0;
        return count;
    };

    EXPECT_TRUE (painted.runMessageLoopUntilTrue (15000));
    EXPECT_FALSE (manager.isSurfaceAttached());
    EXPECT_GT (glyphPixels (shown), 10) << "the main-menu button's glyph";

    // Opaque and painting nothing, as the level bars: the painted tree leaves its place open.
    BlueSquare square;
    // The 20 x 20 square lies on the control panel, and (710, 50) is its centre.
    square.setOpaque (true);
    square.setBounds (700, 40, 20, 20);
    const auto blue = showing ({ 710, 50 }, juce::Colours::blue);
    e.addAndMakeVisible (square);
    manager.addRenderer (&square);
    // Waiting for more than two frames shows that drawing goes on after the surface is attached.
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return manager.isSurfaceAttached() && square.frames.load() > 2; }, 15000));
    EXPECT_TRUE (blue.runMessageLoopUntilTrue (15000)) << "drawn through OpenGL";
    EXPECT_EQ (shown.getPixelAt (600, 200), panelWithoutArtwork) << "the painted tree over it";
    EXPECT_GT (glyphPixels (shown), 10);

    const auto panelAgain = showing ({ 710, 50 }, panelWithoutArtwork);
    square.setVisible (false);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ! manager.isSurfaceAttached(); }, 15000));
    e.repaint();
    EXPECT_TRUE (panelAgain.runMessageLoopUntilTrue (15000));
    EXPECT_GT (glyphPixels (shown), 10);

    // The manager was given a plain pointer to a local, so the square is taken out before it is
    // destroyed.
    manager.removeRenderer (&square);
    e.removeChildComponent (&square);
    e.removeFromDesktop();
}

// In the standalone program the toolbar drags the main window (unless native windows are
// on), and the fitted editor makes the window non-resizable.
TEST_F (EditorFixture, StandaloneToolbarDragsTheMainWindow)
{
    kztest::ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    auto& e = openSizedEditor ({ 869, 478 });
    juce::DocumentWindow window ("Korvane-Zembrik", juce::Colours::black, juce::DocumentWindow::allButtons);
    // Made resizable first, so that the check after updateFixedSize() shows a real change.
    window.setResizable (true, false);
    window.setUsingNativeTitleBar (false);
    // The fixture keeps the editor; the window only displays it and takes its size from it.
    window.setContentNonOwned (&e, true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    e.updateFixedSize();
    EXPECT_FALSE (window.isResizable());
    kztest::runMessageLoopFor (50);

    auto* toolbar = e.getToolbar();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Positions are read from the peer, the native window that the drag moves.
    const auto before = peer->getBounds().getPosition();
    toolbar->mouseDown (kztest::makeMouseEvent (*toolbar, { 400.0f, 10.0f }));
    EXPECT_TRUE (toolbar->getWindowDragState().dragging);
    toolbar->mouseDrag (kztest::makeMouseEvent (*toolbar, { 430.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (400.0f, 10.0f)));
    // The window moves by the pointer's distance from the press: 430 - 400 = 30 and 50 - 10 = 40.
    EXPECT_EQ (peer->getBounds().getPosition(), before + juce::Point<int> (30, 40));
    toolbar->mouseUp (kztest::makeMouseEvent (*toolbar, { 430.0f, 50.0f }));
    EXPECT_FALSE (toolbar->getWindowDragState().dragging);

    cmn::SettingsFile::getInstance()->setProperty ("native_window", true);
    toolbar->mouseDown (kztest::makeMouseEvent (*toolbar, { 400.0f, 10.0f }));
    EXPECT_FALSE (toolbar->getWindowDragState().dragging);
    // Reset because the settings instance is shared.
    cmn::SettingsFile::getInstance()->setProperty ("native_window", false);

    // Takes the editor out before the window is destroyed at the end of the scope.
    window.clearContentComponent();
}
