/*
 * Checks that looks answer with the right theme colours, that the shared look lives exactly as
 * long as its holders, and that the default font can be switched. Most colour tests apply a theme
 * to a look and compare its answers with a column of ThemeColourTable, read through tableColour.
 * applyTheme also records the theme's name in a process-wide variable that a new
 * LookWithCurrentTheme starts from, so tests that change it hold a ThemeNameGuard. The lifetime
 * test needs a start where nobody holds the shared look.
 */
#include <gtest/gtest.h>

#include "app/settings/SettingsFile.h"
#include "tests/unit/settings/SettingsTestSupport.h"
#include "ui/look/LookWithCurrentTheme.h"

namespace
{
using K = ThemeColourId;

// Reads one colour from the table; the member pointer chooses the column, such as dark or light.
// The text is hex with alpha first, so "ff102030" becomes opaque 0x102030. The cast to unsigned
// selects the constructor that takes a packed ARGB value. The key must be in the table, because
// the result of find is used unchecked.
juce::Colour tableColour (K key, const char* ThemeColourEntry::*column)
{
    return juce::Colour ((juce::uint32) juce::String (cmn::ThemeColourTable::find (key)->*column).getHexValue32());
}

// An unknown name gives an invalid tree, not an error, so a misspelt name would show up only in
// the later comparisons.
juce::ValueTree builtInTheme (const juce::String& name)
{
    return cmn::LookWithCurrentTheme::createDefaultThemes().getChildWithProperty ("theme_name", name);
}

/** Restores the process-wide theme name, which the theme tests change. */
struct ThemeNameGuard
{
    // Writes the fixed name "Default" rather than the one found at the start, so it also sets the
    // state that the test of new looks expects on entry. As a destructor it runs even when an
    // assertion leaves the test early.
    ~ThemeNameGuard() { cmn::LookWithCurrentTheme::currentThemeName = "Default"; }
};
} // namespace

TEST (KvLook, OneSharedLookWhileHeldAndAFreshOneAfterwards)
{
    EXPECT_EQ (cmn::KvLook::getShared(), nullptr) << "no holder: no look that would die on return";

    auto first = cmn::KvLook::getSharedInstance();
    auto second = cmn::KvLook::getSharedInstance();
    EXPECT_EQ (first, second);
    EXPECT_EQ (cmn::KvLook::getShared(), first.get());
    EXPECT_EQ (cmn::Fonts::getInstance(), &first->getFonts()) << "the look keeps the font set alive";

    // A weak pointer observes the look without becoming a third holder.
    std::weak_ptr<cmn::KvLook> watch = first;
    first.reset();
    EXPECT_FALSE (watch.expired()) << "the second holder keeps it";
    second.reset();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (cmn::Fonts::getInstance(), nullptr) << "the fonts went with the last look";

    auto third = cmn::KvLook::getSharedInstance();
    EXPECT_NE (third, nullptr);
    // Shows that the third look is a new object, since an expired weak pointer never comes back to
    // life. Comparing addresses would prove less, as the memory may be reused.
    EXPECT_TRUE (watch.expired());
}

// No theme is applied here, so the colours can come only from the look's own construction, and
// they must match the table's default column.
TEST (KvLook, UnthemedLookAnswersEveryThemeKey)
{
    cmn::KvLook look;
    for (auto& entry : cmn::ThemeColourTable::getEntries())
        EXPECT_EQ (look.getThemeColour (entry.key), tableColour (entry.key, &ThemeColourEntry::defaultColour)) << entry.colourId;
}

TEST (LookWithCurrentTheme, ThemeSetsKeysAndFrameworkColours)
{
    ThemeNameGuard guard;
    cmn::KvLook look;
    cmn::LookWithCurrentTheme::applyTheme (look, builtInTheme ("Dark"));
    EXPECT_EQ (cmn::LookWithCurrentTheme::currentThemeName, "Dark");

    for (auto& entry : cmn::ThemeColourTable::getEntries())
        EXPECT_EQ (look.getThemeColour (entry.key), tableColour (entry.key, &ThemeColourEntry::dark)) << entry.colourId;

    // Pairs a theme key with a framework colour id that must follow it. One key can feed many ids,
    // as panelText does, so changing how a key is mapped can affect several widgets.
    struct Row { K key; int frameworkId; };
    const Row rows[] = {
        { K::panelBackgroundActive, juce::PopupMenu::highlightedBackgroundColourId },
        { K::panelBackgroundActive, juce::DirectoryContentsDisplayComponent::highlightColourId },
        { K::toolbarText, juce::TextButton::textColourOnId },
        { K::levelMeterThumb, juce::Slider::thumbColourId },
        { K::levelMeterTrack, juce::Slider::trackColourId },
        { K::scrollbarThumb, juce::ScrollBar::thumbColourId },
        { K::textEditorCaret, juce::CaretComponent::caretColourId },
        { K::textEditorCaret, juce::TextEditor::focusedOutlineColourId },
        { K::toolbarBackground, juce::TextButton::buttonColourId },
        { K::toolbarBackground, juce::ComboBox::backgroundColourId },
        { K::toolbarBackground, juce::ListBox::backgroundColourId },
        { K::panelBackground, juce::TooltipWindow::backgroundColourId },
        { K::panelBackground, juce::FileBrowserComponent::filenameBoxBackgroundColourId },
        { K::canvasBackground, juce::ResizableWindow::backgroundColourId },
        { K::canvasBackground, juce::Slider::backgroundColourId },
        { K::canvasBackground, juce::TextEditor::backgroundColourId },
        { K::panelText, juce::Label::textColourId },
        { K::panelText, juce::PopupMenu::textColourId },
        { K::panelText, juce::TextButton::textColourOffId },
        { K::panelText, juce::PropertyComponent::labelTextColourId },
        { K::panelText, juce::AlertWindow::textColourId },
        { K::popupMenuOutline, juce::ComboBox::outlineColourId },
        { K::popupMenuOutline, juce::TextEditor::outlineColourId },
        { K::popupMenuOutline, juce::TooltipWindow::outlineColourId },
    };
    for (auto& row : rows)
        EXPECT_EQ (look.findColour (row.frameworkId), tableColour (row.key, &ThemeColourEntry::dark))
            << "key " << (int) row.key << " id 0x" << juce::String::toHexString (row.frameworkId);

    // The framework's colour scheme is separate from the single colour ids, so it is checked as
    // well.
    EXPECT_EQ (look.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground),
               tableColour (K::panelBackground, &ThemeColourEntry::dark));
    // These two must be fully transparent whatever the theme says; 0 is zero alpha as well as
    // black.
    EXPECT_EQ (look.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0u);
    EXPECT_EQ (look.findColour (juce::TreeView::backgroundColourId).getARGB(), 0u);
}

TEST (LookWithCurrentTheme, PartialThemeLeavesTheRestTransparentAndPopupsStayTranslucent)
{
    ThemeNameGuard guard;
    cmn::KvLook look;
    juce::ValueTree partial ("Theme");
    partial.setProperty ("theme_name", "Partial", nullptr);
    partial.setProperty ("cr08", "FF102030", nullptr); // upper case reads too
    partial.setProperty ("cr15", "80405060", nullptr); // half-transparent panel background

    cmn::LookWithCurrentTheme::applyTheme (look, partial);
    EXPECT_EQ (cmn::LookWithCurrentTheme::currentThemeName, "Partial");
    EXPECT_EQ (look.getThemeColour (K::popupMenuBackground).getARGB(), 0xff102030u);
    // A key the theme leaves out becomes transparent; nothing is filled in from the defaults.
    EXPECT_EQ (look.getThemeColour (K::toolbarBackground).getARGB(), 0u) << "not the table's default";
    EXPECT_EQ (look.getThemeColour (K::popupMenuText).getARGB(), 0u);
    // The framework's menu background comes from the panel background, not from
    // popupMenuBackground, and its alpha is replaced: 80405060 turns into fc405060. The tooltip
    // below takes the same colour with its alpha of 80 unchanged.
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfc405060u);
    EXPECT_EQ (look.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0x80405060u);
}

TEST (LookWithCurrentTheme, ThemeWithoutNameChangesNothing)
{
    ThemeNameGuard guard;
    cmn::KvLook look;
    // Applied first so that a refusal can be seen: the colours must still be the light ones, which
    // neither a reset to the defaults nor the dark theme would leave.
    cmn::LookWithCurrentTheme::applyTheme (look, builtInTheme ("Light"));

    auto nameless = builtInTheme ("Dark");
    // The tree still has all its dark colours, so only the absent name can be the reason for
    // ignoring it.
    nameless.removeProperty ("theme_name", nullptr);
    cmn::LookWithCurrentTheme::applyTheme (look, nameless);
    cmn::LookWithCurrentTheme::applyTheme (look, juce::ValueTree()); // an unknown theme's invalid tree

    EXPECT_EQ (cmn::LookWithCurrentTheme::currentThemeName, "Light");
    EXPECT_EQ (look.getThemeColour (K::popupMenuBackground), tableColour (K::popupMenuBackground, &ThemeColourEntry::light));
    EXPECT_EQ (look.findColour (juce::Label::textColourId), tableColour (K::panelText, &ThemeColourEntry::light));
}

TEST (LookWithCurrentTheme, ColourMapWithoutATableKeyIsRefused)
{
    cmn::KvLook look;
    // A map with a single key. Unlike a partial theme tree, which is accepted with gaps, a colour
    // map has to hold every key of the table.
    cmn::ThemeColourMap colours { { K::popupMenuBackground, 0xff000000u } };
    EXPECT_THROW (cmn::LookWithCurrentTheme::applyColourMap (look, colours), std::out_of_range);
}

TEST (LookWithCurrentTheme, NewLookTakesTheThemeLastAppliedAndTheSettingsFont)
{
    ThemeNameGuard guard;
    // Declared before the settings object, so it is destroyed after that handle has been released.
    kztest::TempConfigFolder config;
    auto settings = cmn::SettingsFile::getInstance();

    {
        cmn::LookWithCurrentTheme look;
        EXPECT_EQ (look.getThemeColour (K::popupMenuBackground), tableColour (K::popupMenuBackground, &ThemeColourEntry::defaultColour))
            << "before any application the current theme is \"Default\"";
    }

    // Set directly, without applying a theme, while the settings name another one. Light and dark
    // colours differ, so the result tells which of the two the constructor follows.
    cmn::LookWithCurrentTheme::currentThemeName = "Light";
    settings->setProperty ("theme_name", "Dark"); // the settings key is not what a new look follows
    cmn::LookWithCurrentTheme look;
    EXPECT_EQ (look.getThemeColour (K::popupMenuBackground), tableColour (K::popupMenuBackground, &ThemeColourEntry::light));
    EXPECT_EQ (look.findColour (juce::Label::textColourId), tableColour (K::panelText, &ThemeColourEntry::light));
}

TEST (LookWithCurrentTheme, DefaultFontRule)
{
    auto shared = cmn::KvLook::getSharedInstance();
    // A plain juce::Font finds its typeface through the default look, so without this the last
    // check in the loop would not reach these fonts.
    juce::LookAndFeel::setDefaultLookAndFeel (shared.get());
    auto& fonts = shared->getFonts();
    const auto inter = fonts.getTypeface (cmn::Fonts::regularSlot);

    struct Case { const char* name; const char* expectedFamily; };
    // Each case expects another family than the one before, so a call that did nothing would fail.
    // The DejaVu families have to be available on the machine.
    const Case cases[] = { { "DejaVu Sans", "DejaVu Sans" }, { "", "Inter" }, { "DejaVu Serif", "DejaVu Serif" }, { "Inter", "Inter" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        cmn::LookWithCurrentTheme::setDefaultFont (c.name);
        const auto slot0 = fonts.getTypeface (cmn::Fonts::defaultSlot);
        // This one must stop the test, because the pointer is used on the next line.
        ASSERT_NE (slot0, nullptr);
        EXPECT_EQ (slot0->getName(), c.expectedFamily);
        if (juce::String (c.expectedFamily) == "Inter")
        {
            EXPECT_EQ (slot0, inter) << "the embedded Inter Regular, not a system copy";
        }

        // Text drawn with the default font name now uses that typeface.
        EXPECT_EQ (juce::Font (15.0f).getTypefacePtr()->getName(), c.expectedFamily);
    }

    // The default is cleared before the shared pointer goes out of scope, so the framework is not
    // left with a look that may be gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
