#include "PresetBrowserTestSupport.h"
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
