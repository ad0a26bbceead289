#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A running mean over the last numSlots - 1 frames of a fixed length. Slot 0 holds the
    sum; each frame is stored divided by (numSlots - 1) x frame length, so for spectra the
    sum is the mean magnitude divided by the frame length, and for frames of one value it
    is the plain mean. */
class FftAverager
{
public:
    /** Sizes for numSlots (at least 2) slots of frameLength values and clears them. */
    void setSize (int numSlots, int frameLength);

    /** Zeroes the sum and every stored frame. */
    void clear();

    /** Replaces the oldest stored frame with this one (frameLength values). */
    void addFrame (const float* frame);

    /** The running mean: frameLength values. */
    const float* getAverage() const noexcept { return slots.getReadPointer (0); }
    int getFrameLength() const noexcept { return slots.getNumSamples(); }

private:
    juce::AudioBuffer<float> slots;
    int nextSlot = 1;
};
