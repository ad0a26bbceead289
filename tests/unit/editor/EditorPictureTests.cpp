/*
 * Opens the editor, brings the side panel or a message box over it, lets it settle, then paints
 * the component tree into an image and saves it as a PNG. The pictures are compared with nothing:
 * a test fails on wrong panel bounds or when writing reports failure.
 */
#include "unit/editor/EditorTestSupport.h"
#include "support/Pictures.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginSidePanel.h"

using kztest::EditorFixture;


// The main menu slid in over the editor, in the Default theme.
TEST_F (EditorFixture, PictureOfTheSidePanel)
{
    kztest::ScopedWrapperType vst3 (juce::AudioProcessor::wrapperType_VST3);
    auto& e = openEditor();
    auto* panel = e.getSidePanel();
    panel->setPanelVisible (true);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (panel); }));
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 250, e.getHeight()));

    const auto image = kztest::paintToImage (e);
    EXPECT_TRUE (kztest::writePicture (image, "editor-side-panel.png"));
}

// A message box over the editor, in the Default theme.
TEST_F (EditorFixture, PictureOfTheMessageBox)
{
    auto& e = openEditor();
    cmn::FullClientDialog::showOkCancel (e, "The preset \"Crunch\" has unsaved changes. Load another preset anyway?", nullptr, "Okay");
    kztest::runMessageLoopFor (50);

    const auto image = kztest::paintToImage (e);
    EXPECT_TRUE (kztest::writePicture (image, "editor-message-box.png"));
    // The box is still modal here; cancelling it keeps it from outlasting the test.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
}
