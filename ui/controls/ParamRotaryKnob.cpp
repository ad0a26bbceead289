/*
 * Turns presses, drags, wheel steps and typed text into changes of one parameter, and shows the
 * value as a film-strip frame. The inner slider takes the mouse and draws, while the attachment
 * links it to the parameter. A knob without a text box also opens a bubble, held in a slot that
 * all knobs share. Value changes come back through sliderValueChanged, which rewrites the bubble's
 * text; text typed there goes to the slider as one gesture. The bubble keeps a reference to its
 * knob, so it must not outlive it.
 */
#include "ui/controls/ParamRotaryKnob.h"

#include "core/ParamUtils.h"
#include "core/PluginProcessor.h"
#include "ui/controls/FindParentEditor.h"

#include <cmath>

namespace cmn
{
namespace
{
/** The one value bubble of the process; replacing or clearing it deletes the bubble it held. */
std::unique_ptr<ParamRotaryKnob::PopupDisplayComponent>& popupSlot()
{
    static std::unique_ptr<ParamRotaryKnob::PopupDisplayComponent> slot;
    return slot;
}
} // namespace

//==============================================================================
ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::KnobSliderLookAndFeel (ParamRotaryKnob& ownerToUse)
    : owner (ownerToUse)
{
}

juce::Font ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getLabelFont (juce::Label& label)
{
    // Returning the label's own font lets the one set in createSliderTextBox take effect.
    return label.getFont();
}

juce::Label* ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::createSliderTextBox (juce::Slider& textBoxOwner)
{
    auto* label = LookWithCurrentTheme::createSliderTextBox (textBoxOwner);
    auto font = getFonts().getFont (0);

    // The default of -1 keeps the theme font's height. The setting is read only when a text box is
    // made, so a later change shows once the slider makes its box again.
    if (owner.textBoxFontHeight > 0.0f)
        font = font.withHeight (owner.textBoxFontHeight);

    label->setFont (font);
    label->setBorderSize ({});
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff484848));

    if (owner.textBoxTextColour != juce::Colour (0x00ffffff))
        label->setColour (juce::Label::textColourId, owner.textBoxTextColour);

    label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return label;
}

juce::Slider::SliderLayout ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getSliderLayout (juce::Slider& knob)
{
    const auto w = knob.getWidth();
    const auto h = knob.getHeight();
    const auto tbw = knob.getTextBoxWidth();
    const auto tbh = knob.getTextBoxHeight();
    const auto position = knob.getTextBoxPosition();
    juce::Slider::SliderLayout layout;

    if (position == juce::Slider::NoTextBox)
    {
        layout.sliderBounds = { 0, 0, w, h };
    }
    else if (position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight)
    {
        const auto bh = juce::jmax (0, juce::jmin (tbh, h));
        // At least 30 pixels of width stay free of the box, and the rest is scaled by 0.75 twice:
        // with tbw 80 and w 200, 80 becomes 60 and then 45.
        const auto bw = juce::roundToInt (juce::roundToInt (0.75 * juce::jmax (0, juce::jmin (tbw, w - 30))) * 0.75);

        if (position == juce::Slider::TextBoxLeft)
        {
            layout.textBoxBounds = { 0, 0, bw, bh };
            layout.sliderBounds = { juce::jmin (w, bw), 0, w - juce::jmin (w, bw), h };
        }
        else
        {
            // Centres the box in the space to the right of a square of side h. With w 200, h 60
            // and bw 45, the spare 95 pixels halve to 47, so x is 200 - 47 - 45 = 108.
            layout.textBoxBounds = { w - (w - h - bw) / 2 - bw, (h - bh) / 2, bw, bh };
            layout.sliderBounds = { 0, 0, w, h };
        }
    }
    else
    {
        // Here the slider keeps at least 15 pixels of height and the width is scaled once. With w
        // 60, h 80 and a text box of 80 by 20, the box becomes 45 by 20, and below the knob it
        // sits at x 7, y 60.
        const auto bh = juce::jmax (0, juce::jmin (tbh, h - 15));
        const auto bw = juce::roundToInt (0.75 * juce::jmax (0, juce::jmin (tbw, w)));

        if (position == juce::Slider::TextBoxAbove)
        {
            // The box lies over the top left corner of the slider, which keeps its full height.
            layout.textBoxBounds = { 0, 0, bw, bh };
            layout.sliderBounds = { 0, 0, w, h };
        }
        else
        {
            layout.textBoxBounds = { (w - bw) / 2, h - bh, bw, bh };
            layout.sliderBounds = { 0, 0, w, h - juce::jmin (h, bh) };
        }
    }

    // owner.slider is still empty while the slider is being constructed, so a layout asked for at
    // that time skips the hook.
    if (owner.sliderLayoutHook != nullptr && owner.slider.get() == &knob)
        owner.sliderLayoutHook (knob, layout);

    return layout;
}

//==============================================================================
ParamRotaryKnob::KnobSlider::KnobSlider (ParamRotaryKnob& ownerToUse, SliderStyle style, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition),
      owner (ownerToUse),
      look (ownerToUse)
{
    // Set in the body, once the look member has been built.
    setLookAndFeel (&look);
}

ParamRotaryKnob::KnobSlider::~KnobSlider()
{
    // The look is a member and goes before the Slider base does, so it must be detached first.
    setLookAndFeel (nullptr);
}

bool ParamRotaryKnob::KnobSlider::hasSingleStep() const
{
    const auto interval = getInterval();
    // The interval test also keeps a continuous range, whose interval is 0, from dividing by zero.
    // A range of 0 to 1 with step 1 gives 1 and counts; with step 0.5 it gives 2 and does not.
    return interval > 0.0 && juce::roundToInt (getRange().getLength() / interval) == 1;
}

int ParamRotaryKnob::KnobSlider::getFrameForCurrentValue()
{
    const auto frames = owner.getImageStrip() != nullptr ? owner.getImageStrip()->getNumFrames() : 0;
    // The proportion includes the range's skew, so frames follow the knob's travel rather than the
    // raw value. With 101 frames, 0.253 gives 25.3 and shows frame 26, while 0.5 shows frame 50.
    // Without a strip the product is never positive and the result is clamped to 0.
    const auto proportion = valueToProportionOfLength (getValue());

    // Rounded up, so the first step away from the start already turns the knob; the tolerance
    // keeps a proportion such as 0.5000000001 on its frame.
    return juce::jmax (0, (int) std::ceil ((frames - 1) * proportion - 1.0e-9));
}

void ParamRotaryKnob::KnobSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
}

void ParamRotaryKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Deletes the bubble of whichever knob had one, so the test further down starts from an empty
    // slot.
    popupSlot().reset();
    flipping = false;

    // The second press of a double click has a count of 2 and goes to the slider's own handling,
    // so it does not flip again.
    if (isEnabled() && e.getNumberOfClicks() == 1 && hasSingleStep())
    {
        // A two-value knob flips on a click, as one gesture, once the click has been handled.
        flipping = true;
        // The call runs later from the message loop, and the knob may have been deleted by then.
        juce::Component::SafePointer<KnobSlider> safeThis (this);

        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* knobSlider = safeThis.getComponent())
            {
                const ScopedDragNotification gesture (*knobSlider);
                const auto start = knobSlider->getMinimum();
                // A value at the minimum goes to the maximum, and one anywhere else goes back to
                // the minimum.
                knobSlider->setValue (juce::approximatelyEqual (knobSlider->getValue(), start) ? knobSlider->getMaximum() : start,
                                      juce::sendNotificationSync);
            }
        });
    }
    else
    {
        juce::Slider::mouseDown (e);
    }

    // A knob that has a text box already shows its value there and opens no bubble.
    if (popupSlot() == nullptr && getTextBoxPosition() == NoTextBox)
        owner.showPopup();

    // The bubble stays for as long as the button is held; mouseUp starts its countdown.
    if (auto* bubble = popupSlot().get())
        bubble->stopHideTimer();
}

void ParamRotaryKnob::KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    // The framework did not see the flipping press; a drag would move the value outside a gesture.
    if (! flipping)
        juce::Slider::mouseDrag (e);
}

void ParamRotaryKnob::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    flipping = false;

    if (auto* bubble = popupSlot().get())
        bubble->startHideTimer (owner.popupHideDelay);
}

void ParamRotaryKnob::KnobSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The slider turns first, so a bubble opened below already reads the new value.
    juce::Slider::mouseWheelMove (e, wheel);

    // While a button is held, the press and its release govern the bubble.
    if (! isEnabled() || ! isScrollWheelEnabled() || getTextBoxPosition() != NoTextBox || isMouseButtonDown())
        return;

    // Another knob's bubble gives way, as on a press; this knob's own one stays and follows.
    if (auto* bubble = popupSlot().get(); bubble == nullptr || &bubble->getOwner() != &owner)
        owner.showPopup();

    // Each wheel step restarts the countdown, so the bubble goes only after the wheel has rested
    // for the whole delay.
    if (auto* bubble = popupSlot().get())
        bubble->startHideTimer (owner.popupHideDelay);
}

double ParamRotaryKnob::KnobSlider::getValueFromText (const juce::String& text)
{
    // Decided here rather than left to the parameter's reading, so that no rounding through it
    // can move the knob for a text that holds no value.
    if (! kvb::ParamUtils::leadingNumber (text))
        return getValue();
    // On a range of 0 to 10, a text read as 25 gives 10.
    return juce::jlimit (getMinimum(), getMaximum(), juce::Slider::getValueFromText (text));
}

void ParamRotaryKnob::KnobSlider::paint (juce::Graphics& g)
{
    if (! owner.hasStripImage())
    {
        juce::Slider::paint (g);
        return;
    }

    // The colour literal has zero alpha, so withAlpha supplies all of the opacity: about 90
    // percent under the mouse on an enabled knob, else full.
    g.setColour (juce::Colour (0xc0c0c0).withAlpha ((juce::uint8) (isMouseOverOrDragging() && isEnabled() ? 230 : 255)));
    owner.getImageStrip()->drawFrame (g, getFrameForCurrentValue(), getLocalBounds());
}

//==============================================================================
void ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&,
                                                                           const juce::Point<float>& tip,
                                                                           const juce::Rectangle<float>& body)
{
    // A body of 100 by 30 gets corners of min (20, 6, 15) = 6.
    const auto cornerSize = juce::jmin (0.2f * body.getWidth(), 0.2f * body.getHeight(), 15.0f);
    // The half-pixel inset keeps the one-pixel stroke inside the body: a width of 0 to 100 gives a
    // path from 0.5 to 99.5.
    const juce::Rectangle<float> outlineBody (body.getX() + 0.5f, body.getY() + 0.5f,
                                              juce::jmax (0.0f, body.getWidth() - 1.0f), juce::jmax (0.0f, body.getHeight() - 1.0f));

    juce::Path outline;
    // The arrow is drawn only if the tip lies within the second rectangle. Its right and bottom
    // edges do not count as inside, so one pixel is added beyond the tip.
    outline.addBubble (outlineBody, body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, cornerSize, 5.0f);

    g.setColour (fillColour);
    g.fillPath (outline);
    g.setColour (outlineColour);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

//==============================================================================
ParamRotaryKnob::PopupDisplayComponent::PopupDisplayComponent (ParamRotaryKnob& ownerToUse)
    : owner (ownerToUse),
      font (look.getFonts().getFont (1))
{
    // The body lets clicks through to what lies beneath; only the label takes them.
    setInterceptsMouseClicks (false, true);
    setAlwaysOnTop (true);
    // Read once here, so a change of popupAbove reaches the next bubble, not this one.
    setAllowedPlacement (owner.popupAbove ? above : below);
    setLookAndFeel (&look);

    setColours (look.fillColour, look.outlineColour);
    label.setBorderSize ({});
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    // A single click opens the editor, and losing the focus keeps the typed text instead of
    // discarding it.
    label.setEditable (true, false, false);

    label.onTextChange = [this]
    {
        auto& knob = *owner.slider;

        // A text without a leading number comes back as the current value, so it opens no gesture.
        if (const auto typed = knob.getValueFromText (label.getText()); ! juce::approximatelyEqual (typed, knob.getValue()))
        {
            // A typed value is one gesture, as a drag is: the host and the undo history see one step.
            const juce::Slider::ScopedDragNotification gesture (knob);
            knob.setValue (typed, juce::sendNotificationSync);
        }

        // The field shows the value the knob took, never the typed text ("x", "1e9").
        setValueText (knob.getTextFromValue (knob.getValue()));
    };

    label.onEditorShow = [this]
    {
        // A countdown that ran out during typing would delete the bubble together with its editor.
        stopTimer();

        // The label makes a new editor for each edit, so the styling is applied every time.
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->applyFontToAllText (font);
            editor->setBorder ({});
            editor->setIndents (2, 0);
        }
    };

    label.onEditorHide = [this] { startTimer (owner.popupHideDelay); };
    addAndMakeVisible (label);
}

ParamRotaryKnob::PopupDisplayComponent::~PopupDisplayComponent()
{
    setLookAndFeel (nullptr);
}

void ParamRotaryKnob::PopupDisplayComponent::setColours (juce::Colour fill, juce::Colour outline)
{
    look.fillColour = fill;
    look.outlineColour = outline;

    // The fill does not follow the theme, so neither may the text: a light theme's dark text
    // vanished on the default dark fill.
    label.setColour (juce::Label::textColourId, fill.contrasting (0.9f));
    repaint();
}

void ParamRotaryKnob::PopupDisplayComponent::setValueText (const juce::String& text)
{
    // Without a notification onTextChange stays quiet, so showing a value never sets it again.
    label.setText (text, juce::dontSendNotification);
    // The position is worked out in the parent's space, or the screen's without a parent, so the
    // bubble must have been added to one of them before.
    setPosition (&owner, 0, 0);
    repaint();
}

void ParamRotaryKnob::PopupDisplayComponent::getContentSize (int& width, int& height)
{
    const auto suffix = owner.slider->getTextValueSuffix();
    // The width rests on a fixed sample text and not on the value, so the bubble keeps its size
    // while the knob turns. If "20000" with its suffix measures 50 and the suffix alone 18, the
    // width is 50 + 40 + 18 = 108.
    width = (int) std::ceil (font.getStringWidthFloat ("20000" + suffix)) + 40;

    if (suffix.isNotEmpty())
        width += (int) std::ceil (font.getStringWidthFloat (suffix));

    height = (int) (font.getHeight() * 2.0f);
}

void ParamRotaryKnob::PopupDisplayComponent::resized()
{
    int contentWidth = 0, contentHeight = 0;
    getContentSize (contentWidth, contentHeight);
    // Centres the content area and insets it by 4 on each side: content of 90 by 30 in a bubble of
    // 120 by 50 puts the label at 19, 14 with a size of 82 by 22.
    label.setBounds ((getWidth() - contentWidth) / 2 + 4, (getHeight() - contentHeight) / 2 + 4,
                     juce::jmax (0, contentWidth - 8), juce::jmax (0, contentHeight - 8));
    label.toFront (false);
}

void ParamRotaryKnob::PopupDisplayComponent::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    label.showEditor();
}

bool ParamRotaryKnob::PopupDisplayComponent::canModalEventBeSentToComponent (const juce::Component* component)
{
    // The label stays editable while another component is modal.
    return dynamic_cast<const juce::Label*> (component) != nullptr;
}

void ParamRotaryKnob::PopupDisplayComponent::timerCallback()
{
    stopTimer();

    // The reset deletes this object, so nothing may touch a member after it.
    if (popupSlot().get() == this)
        popupSlot().reset();
}

//==============================================================================
ParamRotaryKnob::ParamRotaryKnob (PluginProcessor& processorToUse, juce::RangedAudioParameter& parameter,
                                  std::unique_ptr<ControlImageStrip> stripToUse)
    : ParamControlBase (processorToUse, std::move (stripToUse))
{
    // Must be set before the attachment is made, which looks the parameter up by this id.
    parameterId = parameter.paramID;

    auto textBoxPosition = juce::Slider::TextBoxBelow;

    // An area at (40, 5) puts the text box on the right; one at (5, 40), equal offsets or no strip
    // leave it below.
    if (const auto* strip = getImageStrip())
        if (const auto area = strip->getFrameArea(); std::abs (area.getX()) > std::abs (area.getY()))
            textBoxPosition = juce::Slider::TextBoxRight;

    slider = std::make_unique<KnobSlider> (*this, juce::Slider::RotaryHorizontalVerticalDrag, textBoxPosition);

    const auto& range = parameter.getNormalisableRange();
    valueRange = juce::NormalisableRange<double> (range.start, range.end, range.interval, range.skew, range.symmetricSkew);
    slider->setNormalisableRange (valueRange);

    // A range ending at 100 shows whole numbers, while one ending at 10 keeps the slider's own
    // choice of decimals.
    if (juce::roundToInt (valueRange.end) > 10)
        slider->setNumDecimalPlacesToDisplay (0);

    // The parameter reports its default and its value as 0 to 1, so both are converted to the
    // slider's units.
    slider->setDoubleClickReturnValue (false, valueRange.convertFrom0to1 (parameter.getDefaultValue()), juce::ModifierKeys::altModifier);
    slider->setValue (valueRange.convertFrom0to1 (parameter.getValue()), juce::dontSendNotification);
    // Turns off the slider's built-in popup, which would otherwise compete with the bubble.
    slider->setPopupDisplayEnabled (false, false, nullptr, 2000);

    // The attachment takes over the range mapping, the value texts and the double-click default.
    attachment.reset (processor.createSliderAttachment (parameterId, *slider));

    addAndMakeVisible (*slider);
    slider->toBack();
    // Added last, so value changes sent synchronously during the setup do not reach
    // sliderValueChanged.
    slider->addListener (this);
}

ParamRotaryKnob::~ParamRotaryKnob()
{
    // Whichever knob it points at, the bubble goes with any knob.
    popupSlot().reset();
    // The members are destroyed after this body, so the slider still exists here.
    slider->removeListener (this);
}

ParamRotaryKnob::PopupDisplayComponent* ParamRotaryKnob::getCurrentPopup()
{
    // The slot keeps ownership: the pointer is invalid after the next press, hide or destruction
    // of a knob.
    return popupSlot().get();
}

void ParamRotaryKnob::resized()
{
    slider->setBounds (getLocalBounds());
}

void ParamRotaryKnob::showPopup()
{
    auto& slot = popupSlot();
    // The new bubble is complete before the one it replaces is deleted.
    slot = std::make_unique<PopupDisplayComponent> (*this);
    auto& bubble = *slot;

    const auto& look = bubble.getPopupLook();
    bubble.setColours (popupFillColour.getAlpha() == 0xff ? popupFillColour : look.fillColour,
                       popupOutlineColour.getAlpha() == 0xff ? popupOutlineColour : look.outlineColour);

    juce::Component* parent = findParentEditor (this);

    if (parent == nullptr)
        parent = getParentComponent();

    if (parent != nullptr)
    {
        // Added invisible, and without passing ownership, which stays with the slot.
        parent->addChildComponent (bubble);
    }
    else
    {
        // A desktop window inherits no scale from the editor, so the knob's own scale is applied
        // to it.
        bubble.setTransform (juce::AffineTransform::scale (juce::Component::getApproximateScaleFactorForComponent (this)));

        // Without a compositor the shadow margin of a desktop window would show black.
        if (! juce::Desktop::canUseSemiTransparentWindows())
            bubble.setComponentEffect (nullptr);

        bubble.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                             | juce::ComponentPeer::windowIgnoresKeyPresses);
    }

    // Sizes and places the bubble now that it has a parent or a window; it is shown only
    // afterwards, so it never appears in the wrong place.
    bubble.setValueText (slider->getTextFromValue (slider->getValue()));
    bubble.setVisible (true);
}

void ParamRotaryKnob::sliderValueChanged (juce::Slider* changed)
{
    if (changed != slider.get())
        return;

    // Only this knob's own bubble follows its value; another knob's bubble keeps its text.
    if (auto* bubble = popupSlot().get(); bubble != nullptr && &bubble->getOwner() == this)
        bubble->setValueText (slider->getTextFromValue (slider->getValue()));
}
} // namespace cmn
