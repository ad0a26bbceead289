/*
 * Turns changes of an on/off value into calls of onToggle and paints the row with its own tint.
 * The base class holds the value and its two texts; valueChanged lets it react first and then
 * reports the new state.
 */
#include "ui/controls/ChannelToggleProperty.h"

namespace cmn
{
ChannelToggleProperty::ChannelToggleProperty (const juce::String& name, bool enabled, std::function<void (bool)> onToggleToUse)
    : PropertiesPanel::BoolComponent (name, { "Disabled", "Enabled" }, juce::Value (juce::var (enabled))),
      onToggle (std::move (onToggleToUse))
{
    setPreferredHeight (28);
}

ChannelToggleProperty::~ChannelToggleProperty() = default;

std::unique_ptr<PropertiesPanelProperty> ChannelToggleProperty::clone()
{
    // The copy has no callback of its own. It shares the value, so a change made in it arrives at
    // this row's valueChanged, which makes the call.
    return std::make_unique<PropertiesPanel::BoolComponent> (getName(), texts, value);
}

void ChannelToggleProperty::paint (juce::Graphics& g)
{
    // The row's tint: the panel foreground a shade darker, alpha kept.
    const auto base = findColour (31);
    // The result is cut, not rounded: 200 gives 197.04 and so 197.
    const auto shade = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.9852217f); };
    g.setColour (juce::Colour (shade (base.getRed()), shade (base.getGreen()), shade (base.getBlue()), base.getAlpha()));
    g.fillPath (makePartlyRoundedRectangle (getLocalBounds().toFloat(), 8.0f, roundTop, roundTop, roundBottom, roundBottom));

    paintState (g, false);
    paintLabel (g);
}

void ChannelToggleProperty::valueChanged (juce::Value& changed)
{
    PropertiesPanel::BoolComponent::valueChanged (changed);

    // A copy: the callback may rebuild the page and delete this row.
    if (auto call = onToggle)
        call (getState());
}
} // namespace cmn
