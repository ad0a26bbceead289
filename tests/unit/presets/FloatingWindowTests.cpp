#include "PresetBrowserTestSupport.h"
#include "support/MouseEvents.h"
#include "support/PeerInput.h"
#include "support/Pictures.h"

using kztest::PresetBrowserFixture;

namespace
{
/** A content whose size the test sets. */
struct Panel : juce::Component
{
    Panel() : juce::Component ("Panel title") { setSize (400, 200); }
};

using ModalFrame = cmn::FloatingWindow<Panel, true>;
using PlainFrame = cmn::FloatingWindow<Panel, false>;

/** An editor with an owner component deep inside it, as the bar sits in the toolbar. */
struct FrameHost
{
    FrameHost()
    {
        editor.setSize (1024, 600);
        editor.addAndMakeVisible (toolbar);
        toolbar.setBounds (0, 0, 1024, 32);
    }

    kztest::DefaultLook look;
    kztest::TreeProcessor proc;
    kztest::BarHostEditor editor { proc };
    juce::Component toolbar, owner;
};
} // namespace

// The frame is a hidden child of its owner until the owner sits in an editor; then it (or its
// overlay) moves into the editor. Shown, it wraps its content with 18 px sides, a 40 px top
// and is centred.
TEST (FloatingWindow, MovesIntoTheEditorAndWrapsItsContent)
{
    FrameHost host;
    ModalFrame modal (host.owner);
    PlainFrame plain (host.owner);
    EXPECT_EQ (modal.getParentComponent(), &host.owner);
    EXPECT_FALSE (modal.isVisible());
    EXPECT_EQ (modal.getName(), "Panel title");

    host.toolbar.addAndMakeVisible (host.owner);
    EXPECT_EQ (modal.getParentComponent(), modal.getOverlay());
    EXPECT_EQ (modal.getOverlay()->getParentComponent(), &host.editor);
    EXPECT_EQ (plain.getParentComponent(), &host.editor);
    EXPECT_EQ (plain.getOverlay(), nullptr);

    struct Case { int w, h, frameW, frameH; };
    for (const auto& c : { Case { 400, 200, 436, 258 }, Case { 600, 400, 636, 458 } })
    {
        modal.getContent().setSize (c.w, c.h);
        modal.show();
        EXPECT_EQ (modal.getBounds(), juce::Rectangle<int> (512 - c.frameW / 2, 300 - c.frameH / 2, c.frameW, c.frameH));
        EXPECT_EQ (modal.getContent().getBounds(), juce::Rectangle<int> (18, 40, c.w, c.h));
        ASSERT_NE (modal.getCloseButton(), nullptr);
        EXPECT_EQ (modal.getCloseButton()->getBounds(), juce::Rectangle<int> (c.frameW - 35, 8, 28, 28));
    }

    // The overlay covers the editor while the modal frame shows and goes with it.
    EXPECT_TRUE (modal.getOverlay()->isVisible());
    EXPECT_EQ (modal.getOverlay()->getBounds(), host.editor.getLocalBounds());
    modal.getCloseButton()->triggerClick();
    kztest::runMessageLoopFor (10);
    EXPECT_FALSE (modal.isVisible());
    EXPECT_FALSE (modal.getOverlay()->isVisible());

    // A content that changes its size resizes the frame at once, keeping the top-left corner.
    plain.show();
    const auto topLeft = plain.getPosition();
    plain.getContent().setSize (300, 100);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (topLeft.x, topLeft.y, 336, 158));
}

// The overlay is black at 0.75 over the editor; the frame draws its panel in the sidebar colour.
TEST (FloatingWindow, OverlayDarkensTheEditor)
{
    FrameHost host;
    ModalFrame modal (host.owner);
    host.toolbar.addAndMakeVisible (host.owner);
    modal.show();

    const auto image = kztest::paintToImage (host.editor);
    const auto behind = host.editor.findColour ((int) ThemeColourId::canvasBackground);
    const auto expected = behind.interpolatedWith (juce::Colours::black, 191.0f / 255.0f);
    const auto seen = image.getPixelAt (5, 590);
    EXPECT_NEAR (seen.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 2);

    const auto panel = image.getPixelAt (modal.getX() + 20, modal.getBottom() - 10);
    EXPECT_EQ (panel, host.editor.findColour ((int) ThemeColourId::sidebarBackground));
}

// Dragging stops at the left and top edges where the frame was and slides along the right and
// bottom ones; a shrinking editor pushes the frame back inside; an editor smaller than the
// frame shows it at 0, 0.
TEST (FloatingWindow, DragConstraints)
{
    ModalFrame::DragMoveConstrainer constrainer;
    const juce::Rectangle<int> limits (0, 0, 1000, 600);
    const juce::Rectangle<int> previous (100, 100, 436, 258);

    struct Case
    {
        juce::Rectangle<int> proposed, expected;
    };
    const Case cases[] = {
        { { 150, 120, 436, 258 }, { 150, 120, 436, 258 } },  // inside: unchanged
        { { -20, 140, 436, 258 }, { 100, 140, 436, 258 } },  // past the left edge: x stays, y moves
        { { 130, -5, 436, 258 }, { 130, 100, 436, 258 } },   // past the top: y stays
        { { 700, 200, 436, 258 }, { 564, 200, 436, 258 } },  // past the right: right edge on the limit
        { { 200, 500, 436, 258 }, { 200, 342, 436, 258 } },  // past the bottom: bottom edge on the limit
        { { -50, 900, 436, 258 }, { 100, 342, 436, 258 } },
    };

    for (const auto& c : cases)
    {
        auto bounds = c.proposed;
        constrainer.checkBounds (bounds, previous, limits, false, false, false, false);
        EXPECT_EQ (bounds, c.expected) << c.proposed.toString();
    }

    FrameHost host;
    PlainFrame frame (host.owner);
    host.toolbar.addAndMakeVisible (host.owner);
    frame.show();

    // A drag by the title strip through the frame's own mouse handling.
    const auto start = juce::Point<float> (100.0f, 10.0f);
    frame.mouseDown (kztest::makeMouseEvent (frame, start));
    const auto before = frame.getPosition();
    frame.mouseDrag (kztest::makeMouseEvent (frame, start + juce::Point<float> (-2000.0f, 30.0f), juce::ModifierKeys::leftButtonModifier, start));
    EXPECT_EQ (frame.getX(), before.x);
    EXPECT_EQ (frame.getY(), before.y + 30);

    frame.setTopLeftPosition (500, 300);
    host.editor.setSize (700, 400);
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (700 - 436, 400 - 258, 436, 258));

    host.editor.setSize (300, 200);
    frame.show();
    EXPECT_EQ (frame.getPosition(), juce::Point<int> (0, 0));
}

// The frame's title is the content's name; a destroyed owner leaves the frame alone.
TEST (FloatingWindow, OwnerGoneLeavesTheFrameAlone)
{
    FrameHost host;
    auto owner = std::make_unique<juce::Component>();
    PlainFrame frame (*owner);
    owner.reset();
    host.toolbar.addAndMakeVisible (host.owner);
    frame.show();
    EXPECT_EQ (frame.getParentComponent(), nullptr);
}

//==============================================================================
// Save as and edit set-up, layout, the report on OK and what Cancel does.
TEST_F (PresetBrowserFixture, SaveDialogSetupAndLayout)
{
    auto& b = makeBar();
    auto& frame = b.getSaveWindow();
    auto& dialog = frame.getContent();
    EXPECT_EQ (frame.getName(), "Save preset");
    EXPECT_EQ (dialog.getBounds().getWidth(), 400);
    EXPECT_EQ (dialog.getHeight(), 200);

    EXPECT_EQ (dialog.getNameLabel().getBounds(), juce::Rectangle<int> (0, 0, 400, 32));
    EXPECT_EQ (dialog.getNameField().getBounds(), juce::Rectangle<int> (0, 32, 400, 32));
    EXPECT_EQ (dialog.getCategoryLabel().getBounds(), juce::Rectangle<int> (0, 64, 400, 32));
    EXPECT_EQ (dialog.getCategoryField().getBounds(), juce::Rectangle<int> (0, 96, 400, 32));
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (0, 164, 195, 28));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (205, 164, 195, 28));
    EXPECT_TRUE (dialog.getPublicToggle().getBounds().isEmpty()) << "never seen";
    EXPECT_EQ (dialog.getNameLabel().getText(), "Name:");
    EXPECT_EQ (dialog.getCategoryLabel().getText(), "Category:");

    std::vector<zbd::PresetSaveInfo> reports;
    dialog.onSave = [&] (const zbd::PresetSaveInfo& info) { reports.push_back (info); };

    b.showSaveAsDialog();
    EXPECT_TRUE (frame.isVisible());
    EXPECT_EQ (frame.getName(), "Preset Saving");
    EXPECT_EQ (dialog.getNameField().getText(), "MyPreset");
    EXPECT_EQ (dialog.getCategoryField().getText(), "");
    dialog.getOkButton().triggerClick();
    kztest::runMessageLoopFor (10);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].name, "MyPreset");
    EXPECT_EQ (reports[0].category, "");
    EXPECT_FALSE (reports[0].isPublic);
    EXPECT_EQ (reports[0].previousFile, juce::File());
    EXPECT_FALSE (frame.isVisible());

    const auto preset = saveUser ("Lead Tone", "Leads", 0.6);
    b.showEditDialog();
    EXPECT_EQ (frame.getName(), "Preset Editing");
    EXPECT_EQ (dialog.getNameField().getText(), "Lead Tone");
    EXPECT_EQ (dialog.getCategoryField().getText(), "Leads");
    dialog.getNameField().setText ("Lead Tone 2");
    dialog.getOkButton().triggerClick();
    kztest::runMessageLoopFor (10);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[1].name, "Lead Tone 2");
    EXPECT_EQ (reports[1].previousFile, userFile ("Leads", "Lead Tone"));

    b.showEditDialog();
    dialog.getCancelButton().triggerClick();
    kztest::runMessageLoopFor (10);
    EXPECT_FALSE (frame.isVisible());
    EXPECT_EQ (reports.size(), 2u) << "Cancel reports nothing";
}

// An empty, blank or path-escaping name keeps the dialog open with a message and reports
// nothing; blanks around a name are dropped.
TEST_F (PresetBrowserFixture, SaveDialogRefusesUnusableNames)
{
    auto& b = makeBar();
    auto& dialog = b.getSaveWindow().getContent();
    int reports = 0;
    dialog.onSave = [&] (const zbd::PresetSaveInfo&) { ++reports; };

    struct Case
    {
        const char* name;
        const char* category;
        const char* message;
    };
    const Case cases[] = {
        { "", "", "Preset name must not be empty" },
        { "   ", "", "Preset name must not be empty" },
        { " \t ", "Drive", "Preset name must not be empty" },
        { "../evil", "", "Preset name must not contain \"/\" or \"\\\"" },
        { "..", "", "Preset name must not be \".\" or \"..\"" },
        { "a\tb", "", "Preset name must not contain control characters" },
        { "Fine", "../../x", "Preset category must not contain \"/\" or \"\\\"" },
        { "Fine", "   ", "Preset category must not be only blanks" },
        { "Fine", ".", "Preset category must not be \".\" or \"..\"" },
    };

    for (const auto& c : cases)
    {
        b.showSaveAsDialog();
        dialog.getNameField().setText (c.name);
        dialog.getCategoryField().setText (c.category);
        dialog.getOkButton().triggerClick();
        kztest::runMessageLoopFor (10);
        kztest::runMessageLoopFor (10);
        EXPECT_EQ (dialogText(), c.message);
        EXPECT_TRUE (b.getSaveWindow().isVisible());
        EXPECT_TRUE (answer ("Okay"));
    }
    EXPECT_EQ (reports, 0);

    // Blanks around a name are dropped.
    zbd::PresetSaveInfo reported;
    dialog.onSave = [&] (const zbd::PresetSaveInfo& info) { ++reports; reported = info; };
    dialog.getNameField().setText ("  Crunch  ");
    dialog.getCategoryField().setText ("");
    dialog.getOkButton().triggerClick();
    kztest::runMessageLoopFor (10);
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (reported.name, "Crunch");
}

// Keys go where the window system sends them: to the focused component of the editor's window.
// On screen the dialog opens with the focus in the name field and the proposed name selected,
// so typing replaces it; Return presses OK and Escape Cancel, from either field. A field hands
// both keys on through a posted message, so the test waits for their effect.
TEST_F (PresetBrowserFixture, SaveDialogKeyboard)
{
    auto& b = makeBar();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& frame = b.getSaveWindow();
    auto& dialog = frame.getContent();
    auto reports = std::make_shared<std::vector<zbd::PresetSaveInfo>>();
    dialog.onSave = [reports] (const zbd::PresetSaveInfo& info) { reports->push_back (info); };
    const auto closing = [&frame] { return kztest::Awaited ([&frame] { return ! frame.isVisible(); }); };

    b.showSaveAsDialog();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &dialog.getNameField());
    EXPECT_EQ (dialog.getNameField().getHighlightedRegion(), juce::Range<int> (0, 8)) << "MyPreset";
    kztest::typeThroughPeer (*editor, "Crunch");
    EXPECT_EQ (dialog.getNameField().getText(), "Crunch");
    {
        const auto closed = closing();
        kztest::pressThroughPeer (*editor, juce::KeyPress::returnKey);
        EXPECT_TRUE (closed.runMessageLoopUntilTrue());
    }
    ASSERT_EQ (reports->size(), 1u);
    EXPECT_EQ (reports->at (0).name, "Crunch");

    // Editing: the preset's own name is selected; Escape in the category field cancels.
    b.showEditDialog();
    EXPECT_EQ (dialog.getNameField().getHighlightedRegion(), juce::Range<int> (0, 7)) << "Default";
    dialog.getCategoryField().grabKeyboardFocus();
    kztest::typeThroughPeer (*editor, "Solo");
    {
        const auto closed = closing();
        kztest::pressThroughPeer (*editor, juce::KeyPress::escapeKey);
        EXPECT_TRUE (closed.runMessageLoopUntilTrue());
    }
    EXPECT_EQ (reports->size(), 1u) << "Escape reports nothing";

    // Escape with the focus on a button cancels too.
    b.showSaveAsDialog();
    dialog.getCancelButton().setWantsKeyboardFocus (true);
    dialog.getCancelButton().grabKeyboardFocus();
    {
        const auto closed = closing();
        kztest::pressThroughPeer (*editor, juce::KeyPress::escapeKey);
        EXPECT_TRUE (closed.runMessageLoopUntilTrue());
    }

    // A blank name is refused with the dialog kept open; Return in the category field saves.
    b.showSaveAsDialog();
    kztest::typeThroughPeer (*editor, "   ");
    dialog.getCategoryField().grabKeyboardFocus();
    kztest::pressThroughPeer (*editor, juce::KeyPress::returnKey);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([this] { return dialogText().isNotEmpty(); }));
    EXPECT_EQ (dialogText(), "Preset name must not be empty");
    EXPECT_TRUE (frame.isVisible());
    EXPECT_TRUE (answer ("Okay"));
    EXPECT_EQ (reports->size(), 1u);

    dialog.getNameField().setText ("Lead");
    dialog.getCategoryField().grabKeyboardFocus();
    {
        const auto closed = closing();
        kztest::pressThroughPeer (*editor, juce::KeyPress::returnKey);
        EXPECT_TRUE (closed.runMessageLoopUntilTrue());
    }
    ASSERT_EQ (reports->size(), 2u);
    EXPECT_EQ (reports->at (1).name, "Lead");
    editor->removeFromDesktop();
}

//==============================================================================
// Layout at 600 x 400 and at 20 px or less; opening always starts empty.
TEST_F (PresetBrowserFixture, SearchWindowLayoutAndRefresh)
{
    auto& b = makeBar();
    auto& window = b.getSearchWindow().getContent();
    EXPECT_EQ (window.getName(), "Preset search");
    window.setSize (600, 400);
    EXPECT_EQ (window.getSearchField().getBounds(), juce::Rectangle<int> (5, 2, 590, 26));
    EXPECT_EQ (window.getResultsList().getBounds(), juce::Rectangle<int> (4, 34, 592, 346));
    EXPECT_EQ (window.getStatusLabel().getBounds(), juce::Rectangle<int> (4, 381, 592, 18));
    EXPECT_EQ (window.getResultsList().getRowHeight(), 38);
    EXPECT_EQ (window.getSearchField().getTextToShowWhenEmpty(), "Type to search in presets");
    EXPECT_EQ (window.getSearchField().getClearButton().getBounds(), juce::Rectangle<int> (560, 0, 30, 26));

    window.setSize (600, 20);
    EXPECT_EQ (window.getStatusLabel().getBounds(), juce::Rectangle<int> (4, 1, 592, 18));
    EXPECT_EQ (window.getSearchField().getHeight(), 0);
    EXPECT_EQ (window.getResultsList().getHeight(), 0);
    window.setSize (600, 400);

    window.refresh();
    window.getSearchField().setText ("default", true);
    kztest::runMessageLoopFor (10);
    EXPECT_EQ (window.getStatusLabel().getText(), "Found: 1 preset(s)");

    b.showSearchWindow();
    EXPECT_EQ (window.getSearchField().getText(), "");
    EXPECT_EQ (window.getResultsList().getModel()->getNumRows(), 0);
    EXPECT_EQ (window.getStatusLabel().getText(), "Found: 0 preset(s)");
}

// The search window opens with the keyboard focus in its field, from the button and from the
// menu form alike: typing searches at once.
TEST_F (PresetBrowserFixture, SearchWindowTakesTheKeyboard)
{
    auto& b = makeBar();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& window = b.getSearchWindow().getContent();

    for (const auto& open : { std::function<void()> ([&] { b.showSearchWindow(); }), b.createMenuActions().search })
    {
        editor->grabKeyboardFocus();
        open();
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &window.getSearchField());
        kztest::typeThroughPeer (*editor, "default");
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return window.getStatusLabel().getText() == "Found: 1 preset(s)"; }));
        b.getSearchWindow().setVisible (false);
    }
    editor->removeFromDesktop();
}

// 'z' finds 'Fuzz Lead' with 0.9332; a letter in no word finds nothing; clearing empties the list;
// Return in the field loads nothing, a double click loads and leaves the window open.
TEST_F (PresetBrowserFixture, SearchWindowFindsAndLoads)
{
    makeManager ([] (juce::OwnedArray<kvb::Preset>& list)
    {
        auto state = kztest::stateWithGain (0.4);
        list.add (new kvb::Preset ("Fuzz Lead", "Factory", state.get(), "Lead", {}));
        return true;
    });
    auto& b = makeBar();
    auto state = kztest::stateWithGain (0.8);
    const auto other = manager->addPreset (kvb::Preset ("Glass", "Korvane", state.get(), "", {}));

    b.showSearchWindow();
    auto& window = b.getSearchWindow().getContent();
    auto& field = window.getSearchField();

    field.setText ("z", true);
    kztest::runMessageLoopFor (10);
    auto* model = window.getResultsModel();
    ASSERT_EQ (model->getNumRows(), 1);
    EXPECT_EQ (model->resolve (0)->name, "Fuzz Lead");
    const auto hits = window.getIndex().query ("z");
    ASSERT_EQ (hits.size(), 1);
    EXPECT_NEAR (hits[0].score, 0.9332f, 0.00005f);

    field.setText ("q", true);
    kztest::runMessageLoopFor (10);
    EXPECT_EQ (window.getResultsModel()->getNumRows(), 0);

    field.setText ("glass", true);
    kztest::runMessageLoopFor (10);
    ASSERT_EQ (window.getResultsModel()->getNumRows(), 1);
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_NE (manager->getCurrentPreset(), other) << "Return in the field loads nothing";

    window.getResultsModel()->returnKeyPressed (-1);
    EXPECT_NE (manager->getCurrentPreset(), other) << "no selected row";
    window.getResultsModel()->listBoxItemDoubleClicked (0, kztest::makeMouseEvent (window, {}));
    EXPECT_EQ (manager->getCurrentPreset(), other);
    EXPECT_TRUE (b.getSearchWindow().isVisible());
    kztest::runMessageLoopFor (20);
    EXPECT_EQ (b.getComboBox().getText(), "Glass");

    field.getClearButton().triggerClick();

    kztest::runMessageLoopFor (10);
    kztest::runMessageLoopFor (10);
    EXPECT_EQ (window.getResultsModel()->getNumRows(), 0);
}

// The search window's height follows the editor: 400 in a 600 px editor, 230 in a 300 px one.
TEST_F (PresetBrowserFixture, SearchWindowHeightFollowsTheEditor)
{
    auto& b = makeBar();
    auto& window = b.getSearchWindow().getContent();

    for (const auto& [editorHeight, expected] : { std::pair { 600, 400 }, std::pair { 300, 230 } })
    {
        editor->setSize (1024, editorHeight);
        b.showSearchWindow();
        EXPECT_EQ (window.getHeight(), expected);
        EXPECT_EQ (window.getWidth(), 600);
        EXPECT_EQ (b.getSearchWindow().getHeight(), expected + 58);
    }
}
