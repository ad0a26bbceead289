#pragma once

#include "core/FlaggedAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>

namespace cmn
{
/** Keeps a control and a parameter in step, as the framework's ParameterAttachment does, but
    follows the parameter through a flag: a change made on the message thread reaches the
    control at once, a change made on any other thread (host automation on the audio thread)
    only raises a flag that the message thread turns into the update. The framework's own
    attachment posts a message from there, which locks the queue and may allocate.

    The nested classes bind a slider, a button or a combo box as the framework's slider, button
    and combo-box attachments do. */
class FlaggedParameterAttachment : private juce::AudioProcessorParameter::Listener,
                                   private FlaggedAsyncUpdater
{
public:
    class SliderAttachment;
    class ButtonAttachment;
    class ComboBoxAttachment;

    /** Listens to the parameter; setControlValue gets denormalised values on the message
        thread. With an undo manager each change from the control starts a new transaction. */
    FlaggedParameterAttachment (juce::RangedAudioParameter& parameter,
                                std::function<void (float)> setControlValue,
                                juce::UndoManager* undoManager = nullptr);
    ~FlaggedParameterAttachment() override;

    /** Gives the control the parameter's current value. */
    void sendInitialUpdate();

    /** A one-off change from the control (a click), inside a gesture of its own. */
    void setValueAsCompleteGesture (float denormalisedValue);
    /** A continuous change from the control (a drag): begin, any number of values, end. A
        gesture begins once until it ends; one still open when the attachment goes ends then
        (a control deleted under a held button hears no release). */
    void beginGesture();
    void setValueAsPartOfGesture (float denormalisedValue);
    void endGesture();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    void setIfChanged (float denormalisedValue, bool asCompleteGesture);

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* const undoManager;
    std::function<void (float)> setControlValue;
    std::atomic<float> lastValue { 0.0f };
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlaggedParameterAttachment)
};

//==============================================================================
/** A slider bound to a parameter: the parameter's range, value texts and default. */
class FlaggedParameterAttachment::SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, juce::UndoManager* undoManager = nullptr);
    ~SliderAttachment() override;

private:
    void setValue (float newValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    FlaggedParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachment)
};

//==============================================================================
/** A toggle button bound to a parameter: on at 0.5 and above. */
class FlaggedParameterAttachment::ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button, juce::UndoManager* undoManager = nullptr);
    ~ButtonAttachment() override;

private:
    void setValue (float newValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    FlaggedParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAttachment)
};

//==============================================================================
/** A combo box bound to a parameter: its items spread evenly over the parameter's range. */
class FlaggedParameterAttachment::ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox, juce::UndoManager* undoManager = nullptr);
    ~ComboBoxAttachment() override;

private:
    void setValue (float newValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    FlaggedParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxAttachment)
};
} // namespace cmn
