/*
 * Reads and writes named values in a value tree shared with its owner, holding the owner's lock
 * only while the tree is touched; type conversion works on a copy.
 */
#include "core/UIState.h"

namespace kvb
{
UIState::UIState (NonParamsValueTreeState& o, int w, int h)
    : owner (o), defaultWidth (w), defaultHeight (h)
{
    if (! owner.state.isValid())
        owner.state = juce::ValueTree ("ui_state");
}

juce::var UIState::find (const juce::Identifier& key) const
{
    const juce::ScopedLock sl (owner.lock);
    if (const auto* v = owner.state.isValid() ? owner.state.getPropertyPointer (key) : nullptr)
        return *v;
    return {};
}

int UIState::getInt (const juce::Identifier& key, int defaultValue) const
{
    // Void means the key is absent, so a stored 0 comes back as 0 and does not fall back to the
    // default.
    const auto v = find (key);
    return v.isVoid() ? defaultValue : static_cast<int> (v);
}

float UIState::getDouble (const juce::Identifier& key, float defaultValue) const
{
    const auto v = find (key);
    return v.isVoid() ? defaultValue : static_cast<float> (static_cast<double> (v));
}

bool UIState::getBool (const juce::Identifier& key, bool defaultValue) const
{
    const auto v = find (key);
    return v.isVoid() ? defaultValue : static_cast<bool> (v);
}

void UIState::setValue (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock sl (owner.lock);
    // A write to an invalid tree is dropped silently.
    if (owner.state.isValid())
        owner.state.setProperty (key, value, nullptr);
}
} // namespace kvb
