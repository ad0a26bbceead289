#pragma once

#include "ui/controls/LevelFader.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** A level fader with an opaque toolbar-coloured background and an optional bold label at its
    left; the meter and slider take the rest. Built with the editor that hosts it: its render
    manager draws the bars and the editor parents the slider's value pop-up. */
class HorzLevelFader : public LevelFader
{
public:
    /** The label is drawn only when labelColour is not fully transparent (in the theme's
        toolbar text colour). The editor should be an IRenderManagerOwner; without one the
        bars are only painted. */
    HorzLevelFader (juce::AudioProcessorEditor& editor, const juce::String& labelText, juce::Colour labelColour);

    /** The label column: the label's width in the bold font, times 1.25, rounded. */
    int getLabelWidth() const;

    juce::Rectangle<int> getMeterArea() override;
    void paint (juce::Graphics&) override;

protected:
    juce::AudioProcessorEditor& editor;
    juce::String label;
    juce::Colour labelColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorzLevelFader)
};
} // namespace cmn
