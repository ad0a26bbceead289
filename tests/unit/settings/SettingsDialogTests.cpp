#include "app/settings/DAWAudioSettingsPanel.h"
#include "app/settings/SettingsDialog.h"
#include "app/settings/StandaloneAudioSettingsPanel.h"
#include "ui/editor/FullClientDialog.h"
#include "unit/editor/EditorTestSupport.h"
#include "support/Pictures.h"
#include "unit/look/LookTestSupport.h"
#include "unit/settings/FakeAudioDevice.h"

using namespace cmn;

namespace
{
/** Publishes a device manager in the product adapter while it lives, as the standalone host does. */
struct ScopedPublishedDeviceManager
{
    explicit ScopedPublishedDeviceManager (juce::AudioDeviceManager& manager)
    {
        AppAdapterImpl::getInstance().setAudioDeviceManager (&manager);
    }
    ~ScopedPublishedDeviceManager() { AppAdapterImpl::getInstance().setAudioDeviceManager (nullptr); }
};

using SettingsDialogTest = kztest::EditorFixture;
} // namespace

TEST_F (SettingsDialogTest, ShowsTheHostPageWithoutAndTheDevicePageWithAPublishedDeviceManager)
{
    auto& shell = openEditor();
    {
        SettingsDialog dialog (shell);
        ASSERT_EQ (dialog.getNumPages(), 1);
        EXPECT_NE (dynamic_cast<DAWAudioSettingsPanel*> (dialog.getPage (0)), nullptr);
    }

    auto manager = kztest::makeFakeDeviceManager (std::make_shared<kztest::FakeDeviceSpec>());
    ScopedPublishedDeviceManager published (*manager);
    SettingsDialog dialog (shell);
    ASSERT_EQ (dialog.getNumPages(), 1);
    EXPECT_NE (dynamic_cast<StandaloneAudioSettingsPanel*> (dialog.getPage (0)), nullptr);
    EXPECT_TRUE (dialog.getPage (0)->isVisible());
}

TEST_F (SettingsDialogTest, LaysOutItsHeaderButtonsOverThePage)
{
    SettingsDialog dialog (openEditor());

    EXPECT_EQ (dialog.getBounds().getWidth(), 690);
    EXPECT_EQ (dialog.getBounds().getHeight(), 500);
    EXPECT_EQ (dialog.getSearchButton().getBounds(), juce::Rectangle<int> (4, 1, 38, 38));
    EXPECT_EQ (dialog.getSearchButton().getButtonText(), "A");
    EXPECT_TRUE (dialog.getSearchButton().getClickingTogglesState());

    auto* pageButton = dialog.getPageButton (0);
    ASSERT_NE (pageButton, nullptr);
    EXPECT_EQ (pageButton->getBounds(), juce::Rectangle<int> (44, 1, 594, 38));
    EXPECT_EQ (pageButton->getTitle(), "Audio");
    EXPECT_EQ (pageButton->getGlyph(), "C");
    EXPECT_TRUE (pageButton->getToggleState());
    EXPECT_TRUE (pageButton->isConnectedOnTop() && pageButton->isConnectedOnBottom());
    // FNV-1a of "settings_toolbar_button".
    EXPECT_EQ ((juce::uint32) pageButton->getRadioGroupId(), 0x4ebd1de1u);

    EXPECT_EQ (dialog.getPage (0)->getBounds(), juce::Rectangle<int> (0, 40, 690, 460));
    EXPECT_EQ (dialog.getConstrainer().getMinimumWhenOffTheTop(), 600);
}

TEST_F (SettingsDialogTest, ClosingTheDialogWritesTheSettingsFile)
{
    auto& shell = openEditor();
    const auto file = processor->getSettingsFile().getFile();
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (file.deleteFile());

    {
        SettingsDialog dialog (shell);
    }

    EXPECT_TRUE (file.existsAsFile()) << "written even when nothing changed";
}

TEST_F (SettingsDialogTest, TheMainMenuOpensTheDialogInTheEditorsDialogHost)
{
    kztest::ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    auto manager = kztest::makeFakeDeviceManager (std::make_shared<kztest::FakeDeviceSpec>());
    ScopedPublishedDeviceManager published (*manager);
    auto& shell = openEditor();

    auto& items = shell.getMainMenuItems();
    auto settings = std::find_if (items.begin(), items.end(), [] (auto& item) { return item.text == "Settings..."; });
    ASSERT_NE (settings, items.end());
    settings->action();
    kztest::runMessageLoopFor (50);

    SettingsDialog* dialog = nullptr;
    for (auto* child : shell.getChildren())
        if (auto* host = dynamic_cast<FullClientDialog*> (child))
            dialog = dynamic_cast<SettingsDialog*> (host->getContent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_NE (dynamic_cast<StandaloneAudioSettingsPanel*> (dialog->getPage (0)), nullptr);

    closeEditor(); // the dialog goes with the editor, before the devices, as in the program
}

TEST_F (SettingsDialogTest, PictureOfTheAudioPage)
{
    processor->getSettingsFile().setProperty ("show_all_audio_device_rates", false);
    auto spec = std::make_shared<kztest::FakeDeviceSpec>();
    spec->sampleRates = { 22050.0, 44100.0, 48000.0, 96000.0 };
    spec->bufferSizes = { 128, 256, 512, 1024 };
    spec->inputChannels = { "in_1", "in_2" };
    spec->outputChannels = { "out_1", "out_2" };
    auto manager = kztest::makeFakeDeviceManager (spec);
    ScopedPublishedDeviceManager published (*manager);

    SettingsDialog dialog (openEditor());
    kztest::runMessageLoopFor (60);

    auto* panel = dialog.getPage (0)->getPropertiesPanel();
    ASSERT_EQ (panel->getNumSections(), 3);

    const auto image = kztest::paintToImage (dialog);
    EXPECT_TRUE (kztest::writePicture (image, "settings-audio.png"));

    // The header strip and the first card are drawn in their theme colours.
    auto& look = *KvLook::getShared();
    EXPECT_TRUE (kztest::pixelIs (image, 660, 20, look.findColour ((int) ThemeColourId::toolbarBackground)));
    const auto* section = panel->getSection (0);
    const auto cardPoint = dialog.getLocalPoint (section, juce::Point<int> (section->getContentX() + 20, section->getRowsTop() + 4));
    EXPECT_TRUE (kztest::pixelIs (image, cardPoint.x, cardPoint.y, look.findColour (31)));
}
