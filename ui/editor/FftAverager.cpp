/*
 * Updates the running mean by swapping one frame in the sum, at a cost independent of the slot
 * count.
 */
#include "ui/editor/FftAverager.h"

void FftAverager::setSize (int numSlots, int frameLength)
{
    slots.setSize (juce::jmax (2, numSlots), juce::jmax (0, frameLength));
    clear();
}

void FftAverager::clear()
{
    slots.clear();
    nextSlot = 1;
}

void FftAverager::addFrame (const float* frame)
{
    const auto length = slots.getNumSamples();
    if (length == 0)
        return;

    auto* sum = slots.getWritePointer (0);
    auto* slot = slots.getWritePointer (nextSlot);
    // 5 slots of 8 values give 1 / (4 x 8) = 1 / 32.
    const auto gain = 1.0f / (float) ((slots.getNumChannels() - 1) * length);

    // The old frame must leave the sum before its slot is overwritten.
    juce::FloatVectorOperations::subtract (sum, slot, length);
    juce::FloatVectorOperations::multiply (slot, frame, gain, length);
    juce::FloatVectorOperations::add (sum, slot, length);

    if (++nextSlot >= slots.getNumChannels())
        nextSlot = 1;
}
