#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace cmn
{
/** The value bubble of a fader or a flat slider: the slider's value text in a speech bubble that
    points at the thumb and moves with it. It shows while the slider is pressed, hovered or turned
    with the mouse wheel, follows every value change meanwhile, and goes a while after the last of
    these.

    The bubble is a child of the plug-in editor that holds the slider (else of the slider's
    top-level component), never a window of its own: where the window system cannot make windows
    transparent, a bubble window shows as a black rectangle. Owned by the slider, which switches
    its framework pop-up off. */
class SliderValueBubble : private juce::MouseListener,
                          private juce::Value::Listener,
                          private juce::Timer
{
public:
    /** Where the bubble goes when there is room for it there; otherwise the other side. */
    enum class Side
    {
        above,
        below
    };

    /** thumbBounds gives the thumb's rectangle in the slider's coordinates. */
    SliderValueBubble (juce::Slider& slider, std::function<juce::Rectangle<int>()> thumbBounds, Side preferredSide);
    ~SliderValueBubble() override;

    /** How long the bubble stays after the last hover, wheel move or release, in ms. */
    int hideDelay = 2000;

    /** The bubble while it is shown, else nullptr. */
    juce::BubbleComponent* getBubble() const noexcept;
    /** The text the bubble shows (empty while hidden). */
    juce::String getText() const;
    /** How far the bubble's body reaches past the thumb's edge on the side it shows on, so that
        a panel can leave room for it. */
    int getReach() const;

private:
    class Bubble;

    void show();
    void update();
    void hide();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void valueChanged (juce::Value&) override { update(); }
    void timerCallback() override { hide(); }

    juce::Slider& slider;
    std::function<juce::Rectangle<int>()> thumbBounds;
    const Side preferredSide;
    std::unique_ptr<Bubble> bubble;
    bool pressed = false;
    std::optional<juce::Point<int>> lastHoverPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderValueBubble)
};
} // namespace cmn
