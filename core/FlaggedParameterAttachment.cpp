/*
 * Carries values both ways between a parameter and a control. A parameter change is stored
 * normalised in lastValue, and handleAsyncUpdate() denormalises it for the setter, at once on the
 * message thread or later through the shared poll. A control change goes through setIfChanged(),
 * which drops repeats and wraps one-off changes in a gesture. The slider, button and combo-box
 * attachments raise ignoreCallbacks while they write to their control, so that the control's
 * callback does not send the value back. They give the control its first value before they listen
 * to it.
 */
#include "core/FlaggedParameterAttachment.h"

#include <utility>

namespace cmn
{
FlaggedParameterAttachment::FlaggedParameterAttachment (juce::RangedAudioParameter& p, std::function<void (float)> setter,
                                                        juce::UndoManager* um)
    : parameter (p), undoManager (um), setControlValue (std::move (setter))
{
    // The parameter may change before the updater has joined the poll: the raised flag stays set,
    // and joining makes the next poll look at it.
    parameter.addListener (this);
    // A host may build the editor on a thread of its own, where the updater does not start by itself.
    startUpdates();
}

FlaggedParameterAttachment::~FlaggedParameterAttachment()
{
    // The host and the undo history must not be left inside a gesture.
    endGesture();
    // Stops new changes before cancelUpdate(), which would otherwise leave room for a later change
    // to trigger another update.
    parameter.removeListener (this);
    cancelUpdate();
}

void FlaggedParameterAttachment::sendInitialUpdate()
{
    // Calls the update directly, so the setter has run, on the calling thread, when this returns.
    lastValue.store (parameter.getValue());
    handleAsyncUpdate();
}

void FlaggedParameterAttachment::parameterValueChanged (int, float)
{
    // What the parameter holds rather than what it was told: a parameter may refuse a value (a
    // forwarded control bound to nothing), and the control then shows what it kept.
    lastValue.store (parameter.getValue());

    if (isMessageThread())
    {
        // This call delivers the newest value, so an update message still queued would only run
        // the setter again with the same one. A flag raised by another thread is left alone; its
        // update reads lastValue afresh.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        // Changes between two polls merge: after 0.2, 0.3 and 0.4 the setter runs once, with 0.4.
        triggerUpdate();
    }
}

void FlaggedParameterAttachment::handleAsyncUpdate()
{
    // Calling an empty std::function would throw. With a linear range of 0 to 10, a stored 0.25
    // reaches the setter as 2.5.
    if (setControlValue != nullptr)
        setControlValue (parameter.convertFrom0to1 (lastValue.load()));
}

void FlaggedParameterAttachment::setIfChanged (float denormalisedValue, bool asCompleteGesture)
{
    // Compared normalised and exactly, so a control that repeats the held value opens no gesture,
    // starts no undo transaction and does not notify the host.
    const auto newValue = parameter.convertTo0to1 (denormalisedValue);
    if (parameter.getValue() == newValue)
        return;

    // Inside a gesture already under way, the change is part of it.
    const auto ownGesture = asCompleteGesture && ! gestureOpen;
    if (ownGesture)
        beginGesture();
    // Calls the listeners before it returns, this attachment included: on the message thread the
    // setter runs inside this call, and the control shows what the parameter kept.
    parameter.setValueNotifyingHost (newValue);
    if (ownGesture)
        endGesture();
}

void FlaggedParameterAttachment::setValueAsCompleteGesture (float denormalisedValue) { setIfChanged (denormalisedValue, true); }
void FlaggedParameterAttachment::setValueAsPartOfGesture (float denormalisedValue) { setIfChanged (denormalisedValue, false); }

void FlaggedParameterAttachment::beginGesture()
{
    // A repeated begin is dropped, so the host gets one begin for one end.
    if (std::exchange (gestureOpen, true))
        return;

    // Opened before the first value, so that one undo step takes back the whole gesture. A value
    // sent as part of a gesture when none is open starts no transaction.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void FlaggedParameterAttachment::endGesture()
{
    // An end without a begin is dropped, which lets the destructor call this unconditionally.
    if (std::exchange (gestureOpen, false))
        parameter.endChangeGesture();
}

//==============================================================================
FlaggedParameterAttachment::SliderAttachment::SliderAttachment (juce::RangedAudioParameter& param, juce::Slider& s,
                                                                juce::UndoManager* um)
    : slider (s), attachment (param, [this] (float f) { setValue (f); }, um)
{
    // These functions stay in the slider when the attachment goes, so the parameter must outlive
    // the slider's use of them.
    slider.valueFromTextFunction = [&param] (const juce::String& text) { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
    slider.textFromValueFunction = [&param] (double value) { return param.getText (param.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The parameter's own mapping, over whatever start and end the slider is given.
    const auto range = param.getNormalisableRange();
    // Copies the whole range and replaces just its ends, which keeps the interval, the skew and
    // any custom mapping functions.
    auto withEnds = [range] (double start, double end)
    {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };

    juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end,
        [withEnds] (double start, double end, double normalised) mutable { return (double) withEnds (start, end).convertFrom0to1 ((float) normalised); },
        [withEnds] (double start, double end, double mapped) mutable { return (double) withEnds (start, end).convertTo0to1 ((float) mapped); },
        [withEnds] (double start, double end, double mapped) mutable { return (double) withEnds (start, end).snapToLegalValue ((float) mapped); } };
    // The functions above do the mapping; these fields are for code that reads the interval or
    // skew from the slider's range.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // Comes after the range is set, or the slider would limit the value to its former range.
    attachment.sendInitialUpdate();
    // A slider that already held the value notifies nobody, so its own valueChanged() is called
    // here in any case.
    slider.valueChanged();
    slider.addListener (this);
}

FlaggedParameterAttachment::SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void FlaggedParameterAttachment::SliderAttachment::setValue (float newValue)
{
    // The notification must be synchronous: an asynchronous one would arrive after the flag is
    // restored and be taken for the user's change.
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    slider.setValue (newValue, juce::sendNotificationSync);
}

void FlaggedParameterAttachment::SliderAttachment::sliderValueChanged (juce::Slider*)
{
    // The drag callbacks open and close the gesture around these values.
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
FlaggedParameterAttachment::ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter& param, juce::Button& b,
                                                                juce::UndoManager* um)
    : button (b), attachment (param, [this] (float f) { setValue (f); }, um)
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

FlaggedParameterAttachment::ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void FlaggedParameterAttachment::ButtonAttachment::setValue (float newValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void FlaggedParameterAttachment::ButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

//==============================================================================
FlaggedParameterAttachment::ComboBoxAttachment::ComboBoxAttachment (juce::RangedAudioParameter& param, juce::ComboBox& c,
                                                                    juce::UndoManager* um)
    : comboBox (c), attachment (param, [this] (float f) { setValue (f); }, um)
{
    // The box must have its items by now, since their number decides which one a value selects.
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

FlaggedParameterAttachment::ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void FlaggedParameterAttachment::ComboBoxAttachment::setValue (float newValue)
{
    const auto normalised = attachment.getParameter().convertTo0to1 (newValue);
    // With five items and a linear range of 0 to 4, a value of 3 is 0.75 normalised, and 0.75 * 4
    // selects index 3.
    const auto index = juce::roundToInt (normalised * (float) (comboBox.getNumItems() - 1));
    if (index == comboBox.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void FlaggedParameterAttachment::ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const auto numItems = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();
    // The inverse of setValue(): index 3 of five items gives 3 / 4 = 0.75. A box with one item or
    // none would divide by zero or less, so it gives the start of the range.
    const auto normalised = numItems > 1 ? selected / (float) (numItems - 1) : 0.0f;
    attachment.setValueAsCompleteGesture (attachment.getParameter().convertFrom0to1 (normalised));
}
} // namespace cmn
