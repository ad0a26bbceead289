#include "core/UIState.h"

namespace kvb
{
UIState::UIState (NonParamsValueTreeState& o, int w, int h)
    : owner (o), defaultWidth (w), defaultHeight (h)
{
    if (! owner.state.isValid())
        owner.state = juce::ValueTree ("ui_state");
}

const juce::var* UIState::find (const juce::Identifier& key) const
{
    if (! owner.state.isValid())
        return nullptr;
    return owner.state.getPropertyPointer (key);
}

int UIState::getInt (const juce::Identifier& key, int defaultValue) const
{
    const auto* v = find (key);
    return v != nullptr ? static_cast<int> (*v) : defaultValue;
}

float UIState::getDouble (const juce::Identifier& key, float defaultValue) const
{
    const auto* v = find (key);
    return v != nullptr ? static_cast<float> (static_cast<double> (*v)) : defaultValue;
}

bool UIState::getBool (const juce::Identifier& key, bool defaultValue) const
{
    const auto* v = find (key);
    return v != nullptr ? static_cast<bool> (*v) : defaultValue;
}

void UIState::setValue (const juce::Identifier& key, const juce::var& value)
{
    if (owner.state.isValid())
        owner.state.setProperty (key, value, nullptr);
}
} // namespace kvb
