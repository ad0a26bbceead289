/*
 * Draws a title-bar button from vector paths, so it needs no images and stays sharp at different
 * sizes. The constructor builds the shapes once, in whatever units suit them, and paintButton
 * scales the one that fits the toggle state into a square at the button's centre, above a round
 * background.
 */
#include "ui/look/AppDocumentWindowButton.h"

namespace cmn
{
namespace
{
constexpr int hoverColourId = 4; // the theme's "Toolbar hover"

juce::String nameOfType (int buttonType)
{
    switch (buttonType)
    {
        case juce::DocumentWindow::minimiseButton: return "minimise";
        case juce::DocumentWindow::maximiseButton: return "maximise";
        case juce::DocumentWindow::closeButton:    return "close";
        default:                                   return {};
    }
}

// Returns the outline of the line, not the line itself, because paintButton fills its shapes and a
// bare line has no area.
juce::Path strokedLine (float x1, float y1, float x2, float y2, float thickness)
{
    juce::Path line, stroked;
    line.startNewSubPath (x1, y1);
    line.lineTo (x2, y2);
    juce::PathStrokeType (thickness).createStrokedPath (stroked, line);
    return stroked;
}
} // namespace

AppDocumentWindowButton::AppDocumentWindowButton (int buttonType)
    : juce::Button (nameOfType (buttonType))
{
    setButtonText (getName());

    switch (buttonType)
    {
        case juce::DocumentWindow::minimiseButton:
            normalShape = strokedLine (0.0f, 0.5f, 1.0f, 0.5f, 0.2f);
            toggledShape = normalShape;
            break;

        case juce::DocumentWindow::closeButton:
            normalShape = strokedLine (0.0f, 0.0f, 1.0f, 1.0f, 0.2f);
            normalShape.addPath (strokedLine (1.0f, 0.0f, 0.0f, 1.0f, 0.2f));
            toggledShape = normalShape;
            break;

        case juce::DocumentWindow::maximiseButton:
        {
            // The units differ from the other shapes, but only proportions count: the stroked
            // square is 130 wide, so its 30-unit line takes about 23% of the icon's width.
            const juce::PathStrokeType stroke (30.0f);
            juce::Path square;
            square.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
            stroke.createStrokedPath (normalShape, square);

            // Two overlapping windows: the back one open where the front one covers it.
            juce::Path restore;
            restore.startNewSubPath (45.0f, 100.0f);
            restore.lineTo (0.0f, 100.0f);
            restore.lineTo (0.0f, 0.0f);
            restore.lineTo (100.0f, 0.0f);
            restore.lineTo (100.0f, 45.0f);
            restore.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
            stroke.createStrokedPath (toggledShape, restore);
            break;
        }

        default:
            break;
    }
}

void AppDocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto enabled = isEnabled();

    auto background = findColour (hoverColourId);

    if (shouldDrawButtonAsHighlighted)
        background = background.contrasting (0.04f);

    if (! enabled)
        background = background.withAlpha ((juce::uint8) 64);

    // The diameter follows the width and leaves 4 pixels on the left and right; a 30 by 30 button
    // gets a 22-pixel circle at (4, 4).
    const auto side = width - 8;
    g.setColour (background);
    g.fillEllipse (4.0f, (float) ((height - side) / 2), (float) side, (float) side);

    auto iconColour = getLookAndFeel().findColour (juce::TextButton::textColourOffId);

    // Alpha 153 is 60% opacity, shared by the disabled and the held-down state.
    if (! enabled || shouldDrawButtonAsDown)
        iconColour = iconColour.withAlpha ((juce::uint8) 153);

    const auto& shape = getToggleState() && ! toggledShape.isEmpty() ? toggledShape : normalShape;
    // The icon is 30% of the height, with 35% above and below. At 40 by 30 it is 9 pixels wide
    // from x = 5 + 10.5 = 15.5, which centres it at 20.
    const auto iconSide = juce::jmax (0.0f, 0.3f * (float) height);
    const juce::Rectangle<float> iconArea ((float) (width - height) / 2.0f + 0.35f * (float) height,
                                           0.35f * (float) height, iconSide, iconSide);

    // A button of an unknown type has no shape and ends here with only its round background drawn.
    if (shape.isEmpty() || g.isClipEmpty() || iconArea.isEmpty())
        return;

    g.setColour (iconColour);
    // Proportions are kept, so the minimise bar, 1 by 0.2 units, becomes 9 by 1.8 pixels in a
    // 9-pixel icon area.
    g.fillPath (shape, shape.getTransformToScaleToFit (iconArea, true));
}
} // namespace cmn
