#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvb
{
/** A line with a label and a value after it, both bold, in two theme colours. */
class LabelValueLine : public juce::Component
{
public:
    LabelValueLine (const juce::String& label, const juce::String& value, float fontHeight = 15.0f);

    void setValue (const juce::String& newValue);
    const juce::String& getValue() const noexcept { return value; }
    /** The label's width: the width of the label and a blank, at most the component's width. */
    int getLabelWidth() const;

    void paint (juce::Graphics&) override;

private:
    juce::String label, value;
    float fontHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelValueLine)
};
} // namespace kvb
