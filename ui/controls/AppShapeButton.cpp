/*
 * Paints a round button as a disc sized from the button's width with a filled shape sized from its
 * height on top. The setters store the shapes and the opacity and ask for a repaint; paintButton
 * then reads them together with the toggle, hover, pressed and enabled states.
 */
#include "ui/controls/AppShapeButton.h"

#include "ui/look/ColourTable.h"

namespace cmn
{
namespace
{
constexpr float dimmedShapeAlpha = 0.6f;

juce::Path createCrossShape()
{
    juce::Path lines;
    lines.startNewSubPath (0.0f, 0.0f);
    lines.lineTo (1.0f, 1.0f);
    lines.startNewSubPath (1.0f, 0.0f);
    lines.lineTo (0.0f, 1.0f);

    juce::Path cross;
    // Stroking turns the two bare lines into an outline with an area, which paintButton needs
    // because it fills its shape.
    juce::PathStrokeType (0.2f).createStrokedPath (cross, lines);
    return cross;
}
} // namespace

AppShapeButton::AppShapeButton()
    : juce::Button ({}),
      shape (createCrossShape()),
      toggledOnShape (shape)
{
    setName ("close");
    setTooltip ("close");
}

AppShapeButton::~AppShapeButton() = default;

void AppShapeButton::setShapes (const juce::Path& normal, const juce::Path& toggledOn)
{
    shape = normal;
    toggledOnShape = toggledOn;
    repaint();
}

void AppShapeButton::setShapeOpacity (float opacity)
{
    shapeOpacity = opacity;
    repaint();
}

void AppShapeButton::clicked()
{
    setState (buttonNormal);
    repaint();
}

void AppShapeButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto w = getWidth();
    const auto h = getHeight();

    auto circle = findColour ((int) ThemeColourId::toolbarHover);

    if (isHighlighted)
        circle = circle.contrasting (0.04f);

    if (! isEnabled())
        circle = circle.interpolatedWith (juce::Colours::black, 0.5f);

    g.setColour (circle);
    // The disc keeps 4 pixels free at each side and is centred in the height: a button 28 wide and
    // 40 high gets a 20 pixel disc at x 4, y 10.
    g.fillEllipse ((float) 4, (float) ((h - (w - 8)) / 2), (float) (w - 8), (float) (w - 8));

    // The setter stores any number, so the range is kept here; a larger alpha would not fit the 8
    // bits used below.
    auto alpha = juce::jlimit (0.0f, 1.0f, shapeOpacity);

    // A pressed or disabled button shows a dimmer shape.
    if (isDown || ! isEnabled())
        alpha *= dimmedShapeAlpha;

    g.setColour (findColour (juce::TextButton::textColourOffId).withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));

    const auto& path = getToggleState() ? toggledOnShape : shape;
    const auto side = juce::jmax (0.0f, 0.3f * (float) h);
    const juce::Rectangle<float> area ((float) ((w - h) / 2) + 0.35f * (float) h, 0.35f * (float) h, side, side);

    // An empty path has no size to scale from.
    if (! g.isClipEmpty() && ! path.isEmpty())
        g.fillPath (path, path.getTransformToScaleToFit (area, true, juce::Justification::centred));
}
} // namespace cmn
