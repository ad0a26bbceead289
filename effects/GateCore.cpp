/*
 * Turns a mono side chain into smoothed gains, using one buffer twice: the envelope is written
 * into it, then each value is replaced by the gain decided from it. State, hold timer and
 * followers carry over from block to block. Call prepare, then setParameters, then process.
 */
#include "effects/GateCore.h"
#include <algorithm>
#include <cmath>

namespace zbd
{
void GateCore::prepare (double sampleRate, int blockSize)
{
    gainBuffer.assign (static_cast<size_t> (std::max (blockSize, 1)), 0.0f);
    // The followers compute their coefficients in setParameters, so that must run again after a
    // rate change.
    envelopeDetector.prepare (sampleRate);
    gainSmoother.prepare (sampleRate);
    msPerSample = static_cast<float> (1000.0 / sampleRate);
    resetState();
}

void GateCore::release() noexcept
{
    std::vector<float>().swap (gainBuffer);
}

void GateCore::resetState() noexcept
{
    envelopeDetector.reset();
    gainSmoother.reset();
    state = closed;
    prevEnv = 0.0f;
    holdTimer = 0.0f;
}

void GateCore::setParameters (float thresholdLinear, float holdTimeMs, float attackMs, float releaseMs) noexcept
{
    // The envelope follows the side chain almost instantly; only its fall depends on "attack".
    envelopeDetector.setParameters (0.01f, 4.0f * attackMs);
    gainSmoother.setParameters (attackMs, releaseMs);
    threshold = thresholdLinear;
    holdMs = holdTimeMs;
}

const float* GateCore::process (const float* sideChain, int numSamples) noexcept
{
    auto* gain = gainBuffer.data();
    envelopeDetector.processBlock (&sideChain, 1, gain, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        auto env = gain[i];

        if (state == closed && env > threshold)
        {
            state = open;
            holdTimer = 0.0f;
        }

        auto target = 0.0f;

        if (state == open)
        {
            if (env >= prevEnv)
                target = 1.0f;
            else
                state = holding;
        }

        // Not an else: an open gate whose envelope just fell is handled as holding in the same
        // sample, so the target does not drop to 0 in between.
        if (state == holding)
        {
            // At 48 kHz a sample adds about 0.021 ms, so a 200 ms hold takes about 9600 samples,
            // counted from the first fall after opening; a later rise does not restart it.
            holdTimer += msPerSample;

            if (env >= threshold || holdTimer <= holdMs)
                target = 1.0f;
            else
                state = closed;
        }

        prevEnv = env;
        gain[i] = gainSmoother.processSample (target);
    }

    // A non-finite side chain would freeze the follower; start again from closed instead.
    if (! std::isfinite (envelopeDetector.getEnvelope()))
        resetState();

    return gain;
}
} // namespace zbd
