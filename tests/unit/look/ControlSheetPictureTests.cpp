#include <gtest/gtest.h>

#include "app/settings/SettingsFile.h"
#include "support/BuildFolder.h"
#include "tests/unit/look/ControlSheet.h"
#include "tests/unit/settings/SettingsTestSupport.h"
#include "ui/look/LookWithCurrentTheme.h"

// Paints every look-drawn widget and popup, and the controls that other test sources add to
// the sheet, once per built-in theme into build/pictures/controls-<theme>.png.
TEST (ControlSheet, PaintsEveryThemeIntoPictures)
{
    kztest::TempConfigFolder config;
    auto settings = cmn::SettingsFile::getInstance();
    const auto folder = kztest::inBuild (KZ_PICTURES_IN_BUILD);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_FALSE (kztest::getSheetTiles().empty());

    for (auto* themeName : { "Default", "Dark", "Light" })
    {
        SCOPED_TRACE (themeName);
        auto look = cmn::KvLook::getSharedInstance();
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        cmn::LookWithCurrentTheme::applyTheme (*look, settings->getTheme (themeName));
        cmn::LookWithCurrentTheme::setDefaultFont ({});
        // An image is always transparent: show the shadows as a compositor would.
        look->setTransparentWindows (true);

        const auto sheet = kztest::paintControlSheet (*look, juce::String ("Controls, theme \"") + themeName + "\"");
        EXPECT_EQ (sheet.getPixelAt (2, 2), look->getThemeColour (ThemeColourId::canvasBackground));

        const auto file = folder.getChildFile ("controls-" + juce::String (themeName).toLowerCase() + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    cmn::LookWithCurrentTheme::currentThemeName = "Default";
}
