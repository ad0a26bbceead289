/*
 * Keeps a speech bubble with a slider's value next to its thumb. Mouse events from the slider lead
 * to show, which makes the bubble on first need, and to update, which sets the text and then the
 * position. Hiding deletes the bubble, so its existence is the state the other methods test. The
 * timer works as a countdown that each new hover, wheel move or release starts afresh, while a
 * press stops it until the button is let go.
 */
#include "ui/controls/SliderValueBubble.h"
#include "ui/controls/FindParentEditor.h"

namespace cmn
{
namespace
{
    // As the framework's slider pop-up: room around the body for the arrow and the shadow.
    constexpr int distanceFromThumb = 15;
    constexpr int arrowLength = 10;

    juce::Font bubbleFont (juce::Slider& slider)
    {
        return slider.getLookAndFeel().getSliderPopupFont (slider);
    }

    int bodyHeight (const juce::Font& font)
    {
        // Rounded down: a font 14 high gives 22.
        return (int) (font.getHeight() * 1.6f);
    }
}

//==============================================================================
class SliderValueBubble::Bubble : public juce::BubbleComponent
{
public:
    explicit Bubble (juce::Slider& s) : slider (s), font (bubbleFont (s))
    {
        setAlwaysOnTop (true);
        // Clicks and hovers pass through to what lies below, so a bubble over the slider does not
        // take the mouse from it.
        setInterceptsMouseClicks (false, false);
    }

    void setText (const juce::String& newText)
    {
        text = newText;
        repaint();
    }

    const juce::String& getText() const noexcept { return text; }

    void getContentSize (int& w, int& h) override
    {
        // The text width is rounded up and 18 pixels of side room are added: 30.2 becomes 31 + 18
        // = 49.
        w = juce::roundToInt (std::ceil (font.getStringWidthFloat (text))) + 18;
        h = bodyHeight (font);
    }

    void paintContent (juce::Graphics& g, int w, int h) override
    {
        g.setFont (font);
        g.setColour (slider.findColour (juce::TooltipWindow::textColourId, true));
        g.drawFittedText (text, { 0, 0, w, h }, juce::Justification::centred, 1);
    }

private:
    juce::Slider& slider;
    juce::Font font;
    juce::String text;
};

//==============================================================================
SliderValueBubble::SliderValueBubble (juce::Slider& s, std::function<juce::Rectangle<int>()> thumb, Side side)
    : slider (s), thumbBounds (std::move (thumb)), preferredSide (side)
{
    slider.addMouseListener (this, false);
    slider.getValueObject().addListener (this);
}

SliderValueBubble::~SliderValueBubble()
{
    stopTimer();
    // Both removals use the slider, so this object must go before the slider does.
    slider.getValueObject().removeListener (this);
    slider.removeMouseListener (this);
    bubble.reset();
}

juce::BubbleComponent* SliderValueBubble::getBubble() const noexcept
{
    return bubble.get();
}

juce::String SliderValueBubble::getText() const
{
    return bubble != nullptr ? bubble->getText() : juce::String();
}

int SliderValueBubble::getReach() const
{
    // The body starts where the arrow from the thumb's edge ends.
    return arrowLength + bodyHeight (bubbleFont (slider));
}

void SliderValueBubble::show()
{
    if (! slider.isEnabled() || ! slider.isShowing())
        return;

    if (bubble == nullptr)
    {
        juce::Component* parent = findParentEditor (&slider);
        if (parent == nullptr)
            parent = slider.getTopLevelComponent();
        // A slider that is itself the top-level component has nothing to hold the bubble. Callers
        // therefore check for a bubble after show before they start the timer.
        if (parent == nullptr || parent == &slider)
            return;

        bubble = std::make_unique<Bubble> (slider);
        parent->addChildComponent (*bubble);
    }

    // Placed while still invisible, so that it does not flash up at an old position.
    update();
    bubble->setVisible (true);
}

void SliderValueBubble::update()
{
    if (bubble == nullptr)
        return;

    // Comes before the size is asked for below, since the width depends on the text.
    bubble->setText (slider.getTextFromValue (slider.getValue()));

    auto* parent = bubble->getParentComponent();
    if (parent == nullptr)
        return;

    // Pointing at the thumb, on the preferred side unless the body would leave the parent there.
    const auto target = parent->getLocalArea (&slider, thumbBounds());
    int contentW = 0, contentH = 0;
    bubble->getContentSize (contentW, contentH);
    // With a content height of 22 this is 52, and the bubble needs 52 - 15 = 37 pixels free
    // between the thumb and the parent's edge.
    const auto totalH = contentH + 2 * distanceFromThumb;
    const auto roomAbove = target.getY() >= totalH - distanceFromThumb;
    const auto roomBelow = target.getBottom() + totalH - distanceFromThumb <= parent->getHeight();

    // The side changes only if the other one has room; when neither has, the preferred side stays.
    auto side = preferredSide;
    if (side == Side::above && ! roomAbove && roomBelow)
        side = Side::below;
    else if (side == Side::below && ! roomBelow && roomAbove)
        side = Side::above;

    bubble->setAllowedPlacement (side == Side::above ? juce::BubbleComponent::above : juce::BubbleComponent::below);
    bubble->setPosition (target, distanceFromThumb, arrowLength);
}

void SliderValueBubble::hide()
{
    stopTimer();
    bubble.reset();
}

void SliderValueBubble::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    pressed = true;
    lastHoverPosition = e.getScreenPosition();
    stopTimer();
    show();
}

void SliderValueBubble::mouseDrag (const juce::MouseEvent&)
{
    // Value listeners are told later from the message loop, so a drag refreshes the bubble
    // directly.
    if (pressed)
        update();
}

void SliderValueBubble::mouseUp (const juce::MouseEvent& e)
{
    if (! pressed)
        return;

    pressed = false;
    lastHoverPosition = e.getScreenPosition();
    update();
    startTimer (hideDelay);
}

void SliderValueBubble::mouseMove (const juce::MouseEvent& e)
{
    // Showing or hiding the bubble makes the framework send a move where the mouse stands; only
    // a move of the mouse itself counts as hovering, or the bubble would never go.
    const auto at = e.getScreenPosition();
    if (lastHoverPosition == at)
        return;

    lastHoverPosition = at;
    show();
    if (bubble != nullptr)
        startTimer (hideDelay);
}

void SliderValueBubble::mouseExit (const juce::MouseEvent&)
{
    // Forgotten so that coming back at the very same point counts as a new hover.
    lastHoverPosition.reset();
    // A drag may leave the slider's bounds; the bubble then stays until the release starts the
    // countdown.
    if (! pressed)
        hide();
}

void SliderValueBubble::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    // The slider has taken the move already; the bubble shows where it went.
    if (! slider.isScrollWheelEnabled())
        return;

    show();
    // During a press no countdown starts, as mouseUp does that.
    if (bubble != nullptr && ! pressed)
        startTimer (hideDelay);
}
} // namespace cmn
