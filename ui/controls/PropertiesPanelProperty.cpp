/*
 * Gives rows their shared geometry: the label on the left, the control on the right, and a
 * highlight whose corners follow the flags. getControlArea works from the current size and
 * hideLabel at each call, so a control placed with it must be placed again when either changes.
 * Subclasses combine these helpers in their own paint and resized.
 */
#include "ui/controls/PropertiesPanelProperty.h"

namespace cmn
{
PropertiesPanelProperty::PropertiesPanelProperty (const juce::String& name, int rowHeight)
    : juce::PropertyComponent (name, rowHeight)
{
}

PropertiesPanelProperty::~PropertiesPanelProperty() = default;

void PropertiesPanelProperty::setRoundedCorners (bool shouldRoundTop, bool shouldRoundBottom)
{
    roundTop = shouldRoundTop;
    roundBottom = shouldRoundBottom;
    repaint();
}

juce::Rectangle<int> PropertiesPanelProperty::getControlArea() const
{
    const auto w = getWidth();
    // An odd pixel goes to the label: a 601 px row gives a 300 px control that starts at 301.
    const auto cw = hideLabel ? w : juce::jmin (w, w / 2);
    return { w - cw, 0, cw, getHeight() };
}

void PropertiesPanelProperty::paintLabel (juce::Graphics& g)
{
    if (! hideLabel)
        getLookAndFeel().drawPropertyComponentLabel (g, getWidth(), juce::roundToInt ((float) getHeight() * 0.85f), *this);
}

juce::Path PropertiesPanelProperty::getControlHighlight() const
{
    // The left corners stay square, as that edge meets the label half.
    return makePartlyRoundedRectangle (getControlArea().toFloat(), 8.0f, false, roundTop, false, roundBottom);
}

juce::Path makePartlyRoundedRectangle (juce::Rectangle<float> area, float radius, bool topLeft, bool topRight,
                                       bool bottomLeft, bool bottomRight)
{
    juce::Path path;
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), radius, radius,
                              topLeft, topRight, bottomLeft, bottomRight);
    return path;
}
} // namespace cmn
