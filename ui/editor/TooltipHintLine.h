#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kvb
{
/** A line that shows the tooltip of whatever the mouse is over, prefixed by that component's
    name, instead of a tooltip window. */
class TooltipHintLine : public juce::Component,
                        private juce::Timer
{
public:
    explicit TooltipHintLine (int intervalMs = 100);
    ~TooltipHintLine() override;

    /** The timer's work: follows the component under the mouse. */
    void update();

    bool isActive() const noexcept { return active; }
    const juce::String& getTooltip() const noexcept { return tooltip; }
    const juce::String& getHoveredName() const noexcept { return name; }

    /** The text's font: bold at 17 px unless set. */
    void setFont (const juce::Font& newFont);
    juce::Font getFont() const;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { update(); }

    juce::String name, tooltip;
    bool active = false;
    std::optional<juce::Font> font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipHintLine)
};
} // namespace kvb
