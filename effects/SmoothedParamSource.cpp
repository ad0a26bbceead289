/*
 * Follows one parameter and turns it into linearly ramped control values. prepare fixes the buffer
 * size and ramp length and must run before nextBlock. Each nextBlock reads the parameter once, and
 * the buffer is written only while a ramp runs; otherwise current alone holds the value.
 */
#include "effects/SmoothedParamSource.h"

namespace zbd
{
SmoothedParamSource::SmoothedParamSource (kvb::FloatParameter& parameterToFollow)
    : parameter (parameterToFollow)
{
}

void SmoothedParamSource::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    values.resize (static_cast<size_t> (juce::jmax (blockSize, 1)), 0.0f);
    rampSteps = static_cast<int> (std::floor (sampleRate * rampSeconds));
    jump();
}

void SmoothedParamSource::release() noexcept
{
    std::vector<float>().swap (values);
    ramping = false;
}

void SmoothedParamSource::jump() noexcept
{
    current = target = mapping (parameter.getModulatedValue(), sampleRate);
    stepsLeft = 0;
    ramping = false;
}

void SmoothedParamSource::nextBlock (int numSamples) noexcept
{
    auto newTarget = mapping (parameter.getModulatedValue(), sampleRate);

    if (newTarget != target)
    {
        target = newTarget;

        if (rampSteps > 0)
        {
            // A target that changes in mid-ramp starts a full-length ramp from the value reached
            // so far, so the output doesn't jump.
            stepsLeft = rampSteps;
            step = (target - current) / static_cast<float> (rampSteps);
        }
        else
        {
            current = target;
            stepsLeft = 0;
        }
    }

    // Decided before the loop: a block in which the ramp ends still counts as ramping, and its
    // remaining samples are filled with the target.
    ramping = stepsLeft > 0;

    if (! ramping)
        return;

    jassert (numSamples <= static_cast<int> (values.size()));

    for (int i = 0; i < numSamples; ++i)
    {
        if (stepsLeft > 0)
        {
            --stepsLeft;
            current = stepsLeft == 0 ? target : current + step;
        }

        values[static_cast<size_t> (i)] = current;
    }
}
} // namespace zbd
