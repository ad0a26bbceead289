/*
 * Ties a button's text to one parameter: a value change raises a flag, and a later update sets the
 * text that the subclass makes. Listening starts in the constructor and ends in the destructor
 * before the pending update is cancelled. With a null parameter the text is never updated from
 * here.
 */
#include "ui/controls/ParameterStatusButton.h"

namespace cmn
{
ParameterStatusButton::ParameterStatusButton (juce::AudioProcessorEditor& e, const juce::String& id,
                                              juce::RangedAudioParameter* p, const juce::String& glyph, const juce::String& tooltip)
    : StatusBarButton (e, {}), parameter (p), parameterId (id)
{
    setIconGlyph (glyph);
    setTooltip (tooltip);

    if (parameter != nullptr)
    {
        parameter->addListener (this);
        // The text is not made here: getParameterText is pure virtual and the subclass is not
        // built yet.
        triggerUpdate();
    }

    // A host may build the editor on its own thread, where the updater does not start by itself.
    startUpdates();
}

ParameterStatusButton::~ParameterStatusButton()
{
    if (auto* p = findMainParameter (editor.processor, parameterId))
        p->removeListener (this);
    // Comes after the listener is removed, so that a value change cannot raise the flag again
    // behind the cancel.
    cancelUpdate();
}

void ParameterStatusButton::parameterValueChanged (int index, float)
{
    if (parameter != nullptr && index == parameter->getParameterIndex())
        triggerUpdate();
}

void ParameterStatusButton::handleAsyncUpdate()
{
    if (parameter != nullptr)
        setText (getParameterText());
}

std::unique_ptr<juce::Component> ParameterStatusButton::repaintingWhenClosed (std::unique_ptr<SelectorPopup> panel)
{
    // The safe pointer covers a popup that outlives the button.
    panel->onClose = [safe = juce::Component::SafePointer<ParameterStatusButton> (this)] {
        if (safe != nullptr)
            safe->repaint();
    };
    return panel;
}
} // namespace cmn
