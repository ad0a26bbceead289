#pragma once

#include "core/FlaggedAsyncUpdater.h"
#include "core/FlaggedParameterAttachment.h"
#include "ui/controls/SliderValueBubble.h"
#include "ui/look/LookWithCurrentTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** A small status-bar button with an optional icon glyph and a text (a percentage, a factor)
    that opens a pop-up panel in a call-out box over the editor when clicked. Subclasses supply
    the panel. */
class StatusBarButton : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    class ParameterFloatSelector;
    class ParameterChoiceSelector;

    /** The tooltip is set only when it is not empty. */
    StatusBarButton (juce::AudioProcessorEditor& editor, const juce::String& tooltip);
    ~StatusBarButton() override;

    /** Replaces the text and repaints. */
    void setText (const juce::String& newText);
    /** Sets the text from the message loop, if the button still exists then. Any thread but
        the audio thread (the text is copied here). */
    void setTextAsync (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void setIconGlyph (const juce::String& glyph);
    const juce::String& getIconGlyph() const noexcept { return icon; }

    /** The panel to show when clicked; none shows nothing. */
    virtual std::unique_ptr<juce::Component> createPopupComponent() = 0;

    /** The call-out box last opened, while it is open. */
    juce::CallOutBox* getPopup() const noexcept { return popup.getComponent(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override {}

protected:
    juce::AudioProcessorEditor& editor;

private:
    struct PendingText;

    juce::Component::SafePointer<juce::CallOutBox> popup;
    bool popupJustOpened = false;
    juce::String icon;
    juce::String text;
    std::unique_ptr<PendingText> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarButton)
};

//==============================================================================
/** A horizontal slider for a float parameter of the processor's main tree, for pop-up panels:
    drags move it relative to where they started (the full range over its width less 36 px).
    It lets go of the parameter when the editor goes: the framework deletes a dismissed call-out
    box later, when the host may have deleted the processor too. */
class StatusBarButton::ParameterFloatSelector : public juce::Slider,
                                                private juce::ComponentListener
{
public:
    ParameterFloatSelector (juce::AudioProcessorEditor& editor, const juce::String& parameterId);
    ~ParameterFloatSelector() override;

    /** The thumb's rectangle for the current value. */
    juce::Rectangle<float> getThumbBounds() const;

    /** The value shown below the thumb, clear of the caption above the slider. */
    const SliderValueBubble& getValueBubble() const noexcept { return valueBubble; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;

private:
    void componentBeingDeleted (juce::Component&) override;

    juce::AudioProcessorEditor& editor;
    juce::Component::SafePointer<juce::Component> editorAlive;
    std::unique_ptr<FlaggedParameterAttachment::SliderAttachment> attachment;
    const int thumbInset = 18;
    SliderValueBubble valueBubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterFloatSelector)
};

//==============================================================================
/** A row of toggle buttons for a choice parameter (one per choice) or a bool parameter (one
    button with the parameter's name), for pop-up panels. Stops listening to the parameter when
    the editor goes, as the float selector does. */
class StatusBarButton::ParameterChoiceSelector : public juce::Component,
                                                 private juce::AudioProcessorParameter::Listener,
                                                 private juce::ComponentListener,
                                                 private FlaggedAsyncUpdater
{
public:
    /** The selector's own look: semi-bold button text at min(0.6 x height, 14), smaller where a
        label of the row would not fit its button with labelPadding (at most a fifth of the
        button's width) at each end. */
    class ButtonsLnF : public LookWithCurrentTheme
    {
    public:
        static constexpr int labelPadding = 10;
        static constexpr float minimumLabelHeight = 9.0f;

        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    ParameterChoiceSelector (juce::AudioProcessorEditor& editor, const juce::String& parameterId);
    ~ParameterChoiceSelector() override;

    /** Called on the message thread after the parameter changed. */
    std::function<void()> onChange;

    /** 1 or 0 for a bool parameter, the rounded index for a choice, -1 without a parameter. */
    int getCurrentIndex() const;
    /** Sets the parameter to a choice inside one gesture (a bool parameter is inverted). */
    void selectIndex (int index);

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }

    void resized() override;

private:
    void parameterValueChanged (int, float) override { triggerUpdate(); }
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    void componentBeingDeleted (juce::Component&) override;
    void updateToggles();
    void detach();

    ButtonsLnF look;
    juce::AudioProcessorEditor& editor;
    juce::Component::SafePointer<juce::Component> editorAlive;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::RangedAudioParameter* parameter = nullptr;
    bool isBool = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterChoiceSelector)
};

/** The parameter of the processor's main tree with that id, or none (also for a processor that
    is not the common one). */
juce::RangedAudioParameter* findMainParameter (juce::AudioProcessor& processor, const juce::String& id);
} // namespace cmn
