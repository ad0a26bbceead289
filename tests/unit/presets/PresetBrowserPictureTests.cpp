#include "PresetBrowserTestSupport.h"
#include "app/settings/SettingsFile.h"
#include "support/PeerInput.h"
#include "unit/look/LookTestSupport.h"
#include "core/ZembrikProcessor.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/editor/ZembrikEditor.h"
#include "ui/presets/PresetsComp.h"

namespace
{
/** The product editor on the desktop, for a processor whose presets live in a temporary home,
    with a few user presets beside the factory ones. */
class PresetPictures : public ::testing::Test
{
protected:
    PresetPictures()
    {
        auto& manager = productManager();
        manager.saveUserPreset ("Crunch Lead", "Leads", nullptr);
        manager.saveUserPreset ("Lead Fuzz Wall", "Leads", nullptr);
        manager.saveUserPreset ("Velvet Fuzz", "", nullptr);

        editor.reset (processor->createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setTopLeftPosition (40, 40);
        editor->setVisible (true);
        kztest::runMessageLoopFor (50);
    }

    ~PresetPictures() override
    {
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
        kztest::runMessageLoopFor (30);
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
        kztest::runMessageLoopFor (20);
    }

    zbd::PresetManager& productManager() { return dynamic_cast<zbd::PresetManager&> (*processor->getPresetManager()); }

    zbd::PresetsComp& bar()
    {
        auto* e = dynamic_cast<cmn::PluginEditor*> (editor.get());
        return dynamic_cast<zbd::PresetsComp&> (*e->getToolbar()->getPresetBar());
    }

    kztest::TemporaryHome home;
    std::unique_ptr<ZembrikProcessor> processor = std::make_unique<ZembrikProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The editor and, at their places on the screen, the desktop windows opened over it. */
juce::Image paintWithPopups (juce::Component& editor)
{
    auto& desktop = juce::Desktop::getInstance();
    auto area = editor.getScreenBounds();
    std::vector<juce::Component*> popups;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &editor && c->isVisible()
                                                 && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
        {
            popups.push_back (c);
            area = area.getUnion (c->getScreenBounds());
        }

    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::dimgrey);
    for (auto* c : std::initializer_list<juce::Component*> { &editor })
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (c->getScreenPosition() - area.getPosition());
        c->paintEntireComponent (g, false);
    }
    for (auto* c : popups)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (c->getScreenPosition() - area.getPosition());
        c->paintEntireComponent (g, false);
    }
    return image;
}
} // namespace

// The editor with the preset popup open: the action row, the factory presets and the user's.
TEST_F (PresetPictures, PresetMenu)
{
    auto& b = bar();
    productManager().loadPreset (productManager().getCurrentPreset(), nullptr);
    ASSERT_TRUE (kztest::openPopup (b.getComboBox()));
    EXPECT_TRUE (b.getActionToolbar()->isShowing());

    const auto image = paintWithPopups (*editor);
    EXPECT_GT (image.getHeight(), editor->getHeight() / 2);
    EXPECT_TRUE (kztest::writePicture (image, "preset-menu.png"));
}

// The save dialog editing a user preset, over the darkened editor.
TEST_F (PresetPictures, SaveDialog)
{
    auto& b = bar();
    b.showEditDialog();
    kztest::runMessageLoopFor (30);
    ASSERT_TRUE (b.getSaveWindow().isShowing());

    const auto image = kztest::paintToImage (*editor);
    EXPECT_LT (image.getPixelAt (2, editor->getHeight() - 3).getBrightness(), 0.3f) << "overlay";
    EXPECT_TRUE (kztest::writePicture (image, "save-dialog.png"));
}

// The search window with the results for "lead".
TEST_F (PresetPictures, SearchWindow)
{
    auto& b = bar();
    b.showSearchWindow();
    auto& window = b.getSearchWindow().getContent();
    window.getSearchField().setText ("lead", true);
    kztest::runMessageLoopFor (30);
    ASSERT_GE (window.getResultsModel()->getNumRows(), 2);

    const auto image = kztest::paintToImage (*editor);
    EXPECT_TRUE (kztest::writePicture (image, "search-window.png"));
}

// The row chosen with the keys in the search window can be seen in every built-in theme: typed
// "vel", Tab into the list and Down twice, the selected row (or its marker) stands out from the
// rows above and below it by at least 3:1, and its text reads at least 4.5:1 on it; Return then
// loads that row's preset. Keys go through the editor's window; the picture shows the three
// themes one under another.
TEST_F (PresetPictures, TheSelectedSearchRowStandsOutInEveryTheme)
{
    ASSERT_TRUE (productManager().saveUserPreset ("Velcro", "Fuzz", nullptr));
    ASSERT_TRUE (productManager().saveUserPreset ("Velour Drive", "Drives", nullptr));
    auto& b = bar();
    auto& frame = b.getSearchWindow();
    auto& window = frame.getContent();
    auto& list = window.getResultsList();

    auto settings = cmn::SettingsFile::getInstance();
    struct DefaultThemeAfterwards
    {
        ~DefaultThemeAfterwards() { settings->setProperty ("theme_name", "Default"); }
        std::shared_ptr<cmn::SettingsFile> settings;
    } restore { settings };

    const char* themes[] = { "Default", "Dark", "Light" };
    std::vector<juce::Image> shots;
    for (const auto* theme : themes)
    {
        SCOPED_TRACE (theme);
        settings->setProperty ("theme_name", theme);
        ASSERT_TRUE (productManager().loadPreset (productManager().getDefaultPreset(), nullptr));
        const kztest::Awaited opened ([&] { return frame.isShowing() && window.getSearchField().hasKeyboardFocus (false); });
        b.showSearchWindow();
        ASSERT_TRUE (opened.runMessageLoopUntilTrue (10000));
        // The field's own notice of its emptied text, which would empty it again after typing.
        ASSERT_TRUE (kztest::dispatchPendingMessages());

        const kztest::Awaited found ([&] { return window.getResultsModel()->getNumRows() >= 3; });
        kztest::typeThroughPeer (*editor, "vel");
        ASSERT_TRUE (found.runMessageLoopUntilTrue (10000)) << "typed: " << window.getSearchField().getText();
        kztest::pressThroughPeer (*editor, juce::KeyPress::tabKey);
        ASSERT_TRUE (list.hasKeyboardFocus (false)) << "Tab takes the keys into the list";
        kztest::pressThroughPeer (*editor, juce::KeyPress::downKey);
        kztest::pressThroughPeer (*editor, juce::KeyPress::downKey);
        const auto row = list.getSelectedRow();
        ASSERT_EQ (row, 1) << "Down twice selects the second row";
        kztest::runMessageLoopFor (30);

        const auto shown = kztest::paintToImage (frame);
        shots.push_back (shown);
        const auto rowArea = [&] (int r) { return frame.getLocalArea (&list, list.getRowPosition (r, true)); };
        const auto selected = rowArea (row);

        // The rows around it, where neither text nor a rule is drawn.
        const juce::Colour around[] = { shown.getPixelAt (rowArea (row - 1).getX() + 8, rowArea (row - 1).getY() + 6),
                                        shown.getPixelAt (rowArea (row + 1).getX() + 8, rowArea (row + 1).getY() + 6) };
        for (const auto c : around)
            ASSERT_TRUE (c.isOpaque()) << c.toDisplayString (true);

        // Along the selected row's middle, left of its text (and clear of the list's own ring):
        // the pixels that stand out from both neighbours by 3:1, at least two of them side by side.
        int standingOut = 0;
        double best = 1.0;
        for (int x = selected.getX() + 3; x < selected.getX() + 13; ++x)
        {
            const auto c = shown.getPixelAt (x, selected.getCentreY());
            const auto contrast = juce::jmin (kztest::contrastRatio (c, around[0]), kztest::contrastRatio (c, around[1]));
            best = juce::jmax (best, contrast);
            if (c.isOpaque() && contrast >= 3.0)
                ++standingOut;
        }
        EXPECT_GE (standingOut, 2) << "the selected row stands out from the rows around it by at most " << best << ":1 (around: "
                                   << around[0].toDisplayString (false) << ")";

        // The name's text on the selected row's own background.
        const auto body = shown.getPixelAt (selected.getX() + 8, selected.getY() + 6);
        ASSERT_TRUE (body.isOpaque());
        const auto c = list.getWidth() / 4, c2 = (list.getWidth() - c) / 4;
        const juce::Rectangle<int> nameArea (selected.getX() + c + 2, selected.getY() + 3, selected.getWidth() - c - c2 - 4, selected.getHeight() - 6);
        juce::Colour text = body;
        for (int y = nameArea.getY(); y < nameArea.getBottom(); ++y)
            for (int x = nameArea.getX(); x < nameArea.getRight(); ++x)
                if (const auto p = shown.getPixelAt (x, y); p.isOpaque() && kztest::contrastRatio (p, body) > kztest::contrastRatio (text, body))
                    text = p;
        EXPECT_GE (kztest::contrastRatio (text, body), 4.5) << text.toDisplayString (false) << " on " << body.toDisplayString (false);

        // Return loads the row that shows as selected.
        const auto chosen = window.getResultsModel()->resolve (row);
        ASSERT_NE (chosen, nullptr);
        const kztest::Awaited loaded ([&] { return productManager().getCurrentPreset() == chosen; });
        kztest::pressThroughPeer (*editor, juce::KeyPress::returnKey);
        ASSERT_TRUE (loaded.runMessageLoopUntilTrue (10000)) << chosen->name;

        const kztest::Awaited closed ([&] { return ! frame.isVisible(); });
        kztest::pressThroughPeer (*editor, juce::KeyPress::escapeKey);
        ASSERT_TRUE (closed.runMessageLoopUntilTrue (10000));
    }

    juce::Image picture (juce::Image::ARGB, shots.front().getWidth(), shots.front().getHeight() * (int) shots.size(), true);
    for (size_t i = 0; i < shots.size(); ++i)
        juce::Graphics (picture).drawImageAt (shots[i], 0, (int) i * shots.front().getHeight());
    EXPECT_TRUE (kztest::writePicture (picture, "preset-search-selected-row.png"));
}
