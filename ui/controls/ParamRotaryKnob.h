#pragma once

#include "ui/controls/ParamControlBase.h"
#include "ui/look/LookWithCurrentTheme.h"

#include "core/FlaggedParameterAttachment.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

namespace cmn
{
/** A rotary knob drawn from a film strip and bound to a parameter through the processor's
    slider attachment. While it is operated a value bubble shows the parameter's text; one
    bubble exists per process, so pressing another knob moves it there. A knob over a
    two-value parameter flips on a single click. */
class ParamRotaryKnob : public ParamControlBase,
                        private juce::Slider::Listener
{
public:
    /** The knob's inner slider: draws the strip frame of its value and opens the bubble. */
    class KnobSlider : public juce::Slider
    {
    public:
        /** The slider's look: a plain text box and the knob's slider layout. */
        class KnobSliderLookAndFeel : public LookWithCurrentTheme
        {
        public:
            explicit KnobSliderLookAndFeel (ParamRotaryKnob& owner);

            juce::Font getLabelFont (juce::Label&) override;
            juce::Label* createSliderTextBox (juce::Slider&) override;
            juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

        private:
            ParamRotaryKnob& owner;
        };

        KnobSlider (ParamRotaryKnob& owner, SliderStyle style, TextEntryBoxPosition textBoxPosition);
        ~KnobSlider() override;

        /** The frame of the strip shown for the current value. */
        int getFrameForCurrentValue();

        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        /** Turns the knob and shows its value, as a drag does, for the popup hide delay. */
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        /** The value of a typed text within the range; the current value for a text that does
            not start with a number. */
        double getValueFromText (const juce::String&) override;
        void paint (juce::Graphics&) override;

    private:
        bool hasSingleStep() const;

        ParamRotaryKnob& owner;
        KnobSliderLookAndFeel look;
        bool flipping = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
    };

    /** The value bubble: shows the value text and lets it be typed; hides itself a while after
        the knob is released. */
    class PopupDisplayComponent : public juce::BubbleComponent,
                                  private juce::Timer
    {
    public:
        /** The bubble's look: a filled speech bubble with an outline. */
        class PopupLookAndFeel : public LookWithCurrentTheme
        {
        public:
            PopupLookAndFeel() = default;

            void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                             const juce::Rectangle<float>& body) override;

            juce::Colour fillColour { 0xff17212b };
            juce::Colour outlineColour { 0xffe28234 };
        };

        explicit PopupDisplayComponent (ParamRotaryKnob& owner);
        ~PopupDisplayComponent() override;

        /** Shows a value text and points the bubble at the knob. */
        void setValueText (const juce::String& text);

        /** The body's fill and outline; the text takes a colour that reads on the fill. */
        void setColours (juce::Colour fill, juce::Colour outline);

        /** The knob the bubble belongs to. */
        ParamRotaryKnob& getOwner() const noexcept { return owner; }
        juce::Label& getLabel() noexcept { return label; }
        const PopupLookAndFeel& getPopupLook() const noexcept { return look; }

        void startHideTimer (int milliseconds) { startTimer (milliseconds); }
        void stopHideTimer() { stopTimer(); }
        bool isHideTimerRunning() const noexcept { return isTimerRunning(); }

        void mouseUp (const juce::MouseEvent&) override;
        void resized() override;
        void getContentSize (int& width, int& height) override;
        bool canModalEventBeSentToComponent (const juce::Component*) override;

    private:
        void paintContent (juce::Graphics&, int, int) override {}
        void timerCallback() override;

        ParamRotaryKnob& owner;
        PopupLookAndFeel look;
        juce::Font font;
        juce::Label label;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDisplayComponent)
    };

    /** Hook that may change the slider layout the look computed. */
    using SliderLayoutHook = std::function<void (juce::Slider&, juce::Slider::SliderLayout&)>;

    ParamRotaryKnob (PluginProcessor& processor, juce::RangedAudioParameter& parameter,
                     std::unique_ptr<ControlImageStrip> strip);
    ~ParamRotaryKnob() override;

    /** The inner slider; panels set its text-box style and listen to it. */
    KnobSlider& getSlider() const noexcept { return *slider; }

    /** The knob's copy of the parameter's range (without its conversion functions). */
    const juce::NormalisableRange<double>& getValueRange() const noexcept { return valueRange; }

    /** True when the processor knew the parameter and the knob is bound to it. */
    bool isAttached() const noexcept { return attachment != nullptr; }

    /** The one bubble of the process, or nullptr. */
    static PopupDisplayComponent* getCurrentPopup();

    /** Public settings. Colours are ARGB: the text-box colour applies unless it is 0x00ffffff;
        the popup colours reach a new bubble only when fully opaque. */
    juce::Colour textBoxTextColour { 0x00ffffff };
    float textBoxFontHeight = -1.0f;
    int popupHideDelay = 2000;
    juce::Colour popupOutlineColour { 0x00000000 };
    juce::Colour popupFillColour { 0x00000000 };
    bool popupAbove = true;
    SliderLayoutHook sliderLayoutHook;

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    void showPopup();

    std::unique_ptr<KnobSlider> slider;
    juce::NormalisableRange<double> valueRange;
    // Declared after the slider it refers to, so it goes first.
    std::unique_ptr<FlaggedParameterAttachment::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamRotaryKnob)
};
} // namespace cmn
