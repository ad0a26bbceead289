/*
 * Checks the toolbar, icon, dismiss and panel buttons and the input selector through their
 * tooltips, geometry, colours and painted pixels. The painting tests hold a control in Themed,
 * draw it with paintComponent() and compare pixels or the highest alpha of an area with colours
 * from the same look. The selector tests build an editor around a processor and drive the combo
 * box and the parameter from either side. Where a change arrives asynchronously, the test runs the
 * message loop until it shows.
 */
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "support/MessagePump.h"
#include "core/ZembrikProcessor.h"
#include "effects/JuceProcWrapper.h"
#include "ui/controls/DismissButton.h"
#include "ui/controls/InputSelector.h"
#include "ui/controls/MainToolbarButton.h"
#include "ui/controls/SettingsToolbarButton.h"
#include "ui/controls/SmallIconButton.h"
#include "ui/controls/WidePanelButton.h"
#include "ui/look/IconGlyphs.h"

using namespace kztest;

namespace
{
juce::Colour themeColour (const cmn::KvLook& look, ThemeColourId id)
{
    return look.findColour ((int) id);
}

/** Owns a component with the themed look for the length of a test. */
template <class ComponentType>
struct Themed
{
    template <class... Args>
    explicit Themed (Args&&... args) : component (std::forward<Args> (args)...)
    {
        component.setLookAndFeel (look.get());
    }
    ~Themed() { component.setLookAndFeel (nullptr); }

    // Declared before the component, so it is destroyed after it and outlives every use the
    // component makes of it.
    std::unique_ptr<cmn::KvLook> look = makeThemedLook();
    ComponentType component;
};
} // namespace

// A tooltip set by hand wins over the undo and redo texts, and undo wins when both flags are set.
// With none of them the tooltip is empty.
TEST (MainToolbarButton, TooltipRule)
{
    const struct
    {
        const char* tooltip;
        bool undo, redo;
        const char* expected;
    } cases[] = {
        { "", false, false, "" },
        { "", true, false, "Undo" },
        { "", false, true, "Redo" },
        { "", true, true, "Undo" },
        { "Main menu", true, true, "Main menu" },
        { "Scale", false, false, "Scale" },
    };

    for (const auto& c : cases)
    {
        // A new button for each row, so no flag carries over from the row before.
        cmn::MainToolbarButton button;
        button.setTooltip (c.tooltip);
        button.setUndo (c.undo);
        button.setRedo (c.redo);
        EXPECT_EQ (button.getTooltip(), c.expected) << c.tooltip << c.undo << c.redo;
    }
}

TEST (MainToolbarButton, BackgroundWhenOnAndHalfAlphaGlyphWhenDisabled)
{
    Themed<cmn::MainToolbarButton> themed;
    auto& button = themed.component;
    button.setButtonText (cmn::IconGlyphs::undo);
    button.setSize (40, 40);
    // The middle 24 by 24 pixels of the button. The pixel at (5, 6) lies outside it and so shows
    // the background alone.
    const juce::Rectangle<int> glyphArea (8, 8, 24, 24);

    // Off and not hovered: only the glyph, fully opaque.
    auto image = paintComponent (button);
    EXPECT_EQ (image.getPixelAt (5, 6).getAlpha(), 0);
    EXPECT_EQ (maxAlpha (image, glyphArea), 255);

    button.setEnabled (false);
    image = paintComponent (button);
    // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR (maxAlpha (image, glyphArea), 128, 1);

    // On: the hover colour behind, enabled or not.
    button.setToggleState (true, juce::dontSendNotification);
    image = paintComponent (button);
    // The button is still disabled here, so this also shows that disabling dims the glyph and not
    // the background.
    EXPECT_TRUE (isNear (image.getPixelAt (5, 6), themeColour (*themed.look, ThemeColourId::toolbarHover)));
}

TEST (SmallIconButton, ColourRule)
{
    const juce::Colour text (0xff102030), accent (0xffe28234);
    // Disabled comes first and gives grey whatever else is set; then on gives the accent, hovered
    // or not; only then does hovering lighten the text colour. For the red channel 0x10 = 16 that
    // is 255 - 239 * 5 / 9 = 255 - 132 = 123 = 0x7b, in whole numbers.
    const struct
    {
        bool enabled, on, over;
        juce::Colour expected;
    } cases[] = {
        { true, false, false, text },
        { true, false, true, juce::Colour (0xff7b848c) }, // 255 - (255 - c) * 5 / 9 per channel
        { true, true, false, accent },
        { true, true, true, accent },
        { false, true, true, juce::Colour (0xff808080) },
        { false, false, false, juce::Colour (0xff808080) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cmn::SmallIconButton::glyphColourFor (text, accent, c.enabled, c.on, c.over), c.expected)
            << c.enabled << c.on << c.over;

    // Hovering lightens the colour channels only; the text's own alpha is kept.
    EXPECT_EQ (cmn::SmallIconButton::glyphColourFor (text.withAlpha ((juce::uint8) 0x40), accent, true, false, true).getAlpha(), 0x40);

    // Painted: the glyph in the toolbar text colour.
    Themed<cmn::SmallIconButton> themed (cmn::IconGlyphs::clear, 12);
    themed.component.setSize (20, 20);
    EXPECT_EQ (themed.component.getGlyphColour(), themeColour (*themed.look, ThemeColourId::toolbarText));
    EXPECT_GT (maxAlpha (paintComponent (themed.component), { 0, 0, 20, 20 }), 200);
}

TEST (AppShapeButton, CrossOnADiscDimmedWhenPressedOrDisabled)
{
    Themed<cmn::DismissButton> themed;
    auto& button = themed.component;
    button.setSize (100, 100);
    EXPECT_EQ (button.getName(), "close");
    EXPECT_EQ (button.getTooltip(), "close");

    const auto disc = themeColour (*themed.look, ThemeColourId::toolbarHover);
    const auto shape = themed.look->findColour (juce::TextButton::textColourOffId);
    // Paints afresh on each call, so every check sees the button's current state.
    auto centreOf = [&] { return paintComponent (button).getPixelAt (50, 50); };

    // The cross crosses the centre; above it (inside the disc) is the disc colour.
    EXPECT_TRUE (isNear (paintComponent (button).getPixelAt (50, 20), disc));
    EXPECT_TRUE (isNear (centreOf(), disc.overlaidWith (shape)));

    button.setState (juce::Button::buttonDown);
    // Pressed, the cross drops to 60 percent of its alpha while the disc keeps its colour.
    EXPECT_TRUE (isNear (centreOf(), disc.overlaidWith (shape.withMultipliedAlpha (0.6f))));

    // Back to normal first, so that the dimming below comes from being disabled alone.
    button.setState (juce::Button::buttonNormal);
    button.setEnabled (false);
    // Disabled, the disc itself goes halfway to black as well, under the same 60 percent cross.
    const auto dark = disc.interpolatedWith (juce::Colours::black, 0.5f);
    EXPECT_TRUE (isNear (centreOf(), dark.overlaidWith (shape.withMultipliedAlpha (0.6f))));

    // A click drops the hover look.
    button.setEnabled (true);
    // Without the hover state first, the condition below would hold before the click had done
    // anything. triggerClick() only posts the click, so the message loop has to run.
    button.setState (juce::Button::buttonOver);
    button.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return button.getState() == juce::Button::buttonNormal; }));
}

TEST (WidePanelButton, CaptionGlyphAndConnectedCorners)
{
    using R = juce::Rectangle<int>;
    // The caption area is inset by 12 at the sides and 2 above and below: 200 - 24 = 176 and 40 -
    // 4 = 36. The glyph takes the last 24 pixels of it, from 12 + 176 - 24 = 164. At width 40 only
    // 16 remain and the glyph gets them all; at width 20 the width stops at 0 and does not go
    // negative.
    EXPECT_EQ (cmn::WidePanelButton::getCaptionArea (200, 40), R (12, 2, 176, 36));
    EXPECT_EQ (cmn::WidePanelButton::getGlyphArea (200, 40), R (164, 2, 24, 36));
    EXPECT_EQ (cmn::WidePanelButton::getGlyphArea (40, 40), R (12, 2, 16, 36));
    EXPECT_EQ (cmn::WidePanelButton::getCaptionArea (20, 40), R (12, 2, 0, 36));
    EXPECT_EQ (cmn::WidePanelButton::getGlyphArea (20, 40), R (12, 2, 0, 36));

    Themed<cmn::WidePanelButton> themed (cmn::IconGlyphs::openWebPage, 13);
    auto& button = themed.component;
    button.setButtonText ("Website");
    button.setSize (200, 40);

    // Rounded corners leave the very corner empty; a connected edge squares its corners.
    auto image = paintComponent (button);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_TRUE (isNear (image.getPixelAt (100, 20), themeColour (*themed.look, ThemeColourId::panelForeground)));

    button.setConnectedEdges (juce::Button::ConnectedOnBottom);
    image = paintComponent (button);
    // Only the connected edge changes: the bottom left corner is filled now, while both top
    // corners stay empty.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (1, 38).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (198, 1).getAlpha(), 0);
}

TEST (SettingsToolbarButton, DarkerBackgroundWhileOn)
{
    Themed<cmn::SettingsToolbarButton> themed (cmn::IconGlyphs::audio, "Audio");
    auto& button = themed.component;
    button.setSize (120, 40);

    // While off, no background is painted at all.
    EXPECT_EQ (paintComponent (button).getPixelAt (5, 20).getAlpha(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    const auto hover = themeColour (*themed.look, ThemeColourId::toolbarHover);
    // Each colour channel is scaled by 40/41 in whole numbers, so 255 would become 248; alpha is
    // unchanged. The tolerance of 1 below allows for a different rounding.
    const auto darker = juce::Colour ((juce::uint8) (hover.getRed() * 40 / 41), (juce::uint8) (hover.getGreen() * 40 / 41),
                                      (juce::uint8) (hover.getBlue() * 40 / 41), hover.getAlpha());
    EXPECT_TRUE (isNear (paintComponent (button).getPixelAt (5, 20), darker, 1));
}

TEST (InputSelector, ListsTheInputModesAndFollowsTheParameter)
{
    // Processor, editor and selector are declared in this order so that they are destroyed in
    // reverse, each before what it was built on.
    ZembrikProcessor processor;
    StandInEditor editor (processor);
    cmn::InputSelector selector (editor);
    selector.setSize (90, 24);

    auto* combo = selector.getComboBox();
    // The checks further down dereference the combo box, so a missing one has to end the test
    // here.
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (selector.isAttached());
    EXPECT_EQ (combo->getNumItems(), 4);

    juce::StringArray items;
    for (int i = 0; i < combo->getNumItems(); ++i)
        items.add (combo->getItemText (i) + "=" + juce::String (combo->getItemId (i)));
    // Item IDs are the parameter's index plus 1, since a combo box keeps ID 0 for no selection.
    EXPECT_EQ (items, juce::StringArray ({ "Stereo=1", "Left=2", "Right=3", "Mono=4" }));
    EXPECT_EQ (combo->getProperties()["Style"].toString(), "InputSelector");
    EXPECT_EQ (combo->getTooltip(), "Input channels");
    EXPECT_EQ (combo->getName(), "Mode");
    EXPECT_EQ (combo->getBounds(), selector.getLocalBounds());
    EXPECT_EQ (combo->getSelectedId(), 1);

    auto& mode = *processor.getParameterTree().getParameter ("in_mode");
    // The host call takes a value from 0 to 1, so index 3 is normalised first. The combo box
    // follows within the call and shows ID 4, Mono.
    mode.setValueNotifyingHost (mode.convertTo0to1 (3.0f));
    EXPECT_EQ (combo->getSelectedId(), 4);

    // The other way round, ID 2 must become index 1. The combo box announces its change
    // asynchronously, hence the message loop.
    combo->setSelectedId (2);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return juce::roundToInt (mode.convertFrom0to1 (mode.getValue())) == 1; }));
}

TEST (InputSelector, EmptyWithoutAChoiceParameter)
{
    // Two ways to have no usable parameter: none at all, and one with the right ID and a range of
    // 0 to 3 that is a float and not a choice.
    zbd::JuceProcWrapper none ("none"), notAChoice ("not a choice");
    // The processor takes ownership of the parameter.
    notAChoice.addParameter (new juce::AudioParameterFloat (juce::ParameterID { "in_mode", 1 }, "Mode", 0.0f, 3.0f, 0.0f));

    for (auto* processor : { &none, &notAChoice })
    {
        StandInEditor editor (*processor);
        cmn::InputSelector selector (editor);
        selector.setSize (90, 24);
        // The selector must then stay an empty component, with no combo box and no attachment.
        EXPECT_EQ (selector.getComboBox(), nullptr);
        EXPECT_FALSE (selector.isAttached());
        EXPECT_EQ (selector.getNumChildComponents(), 0);
    }
}
