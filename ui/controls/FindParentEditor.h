#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** The nearest ancestor of a component, starting with its parent, that is a plug-in editor;
    nullptr when there is none. Value bubbles, dialogs and floating frames open inside it. */
juce::AudioProcessorEditor* findParentEditor (const juce::Component* component);
} // namespace cmn
