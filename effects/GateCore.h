#pragma once

#include <vector>
#include "effects/LevelDetector.h"

namespace zbd
{
/** The gate's state machine: a fast envelope follower on the side chain decides open, holding
    or closed per sample, and a second follower smooths the 0/1 decision into the gain. */
class GateCore
{
public:
    enum State
    {
        open = 0,
        holding = 1,
        closed = 2
    };

    /** Sizes the gain buffer and resets both followers and the state machine to closed. */
    void prepare (double sampleRate, int blockSize);

    /** Frees the gain buffer; the next prepare sizes it again. */
    void release() noexcept;

    /** Per-block settings: linear threshold, hold time and the attack and release of the gain. */
    void setParameters (float thresholdLinear, float holdTimeMs, float attackMs, float releaseMs) noexcept;

    /** Runs the state machine over a mono side chain of at most the prepared block size and
        returns one gain per sample, valid until the next call. */
    const float* process (const float* sideChain, int numSamples) noexcept;

    /** The state after the last processed sample. */
    State getState() const noexcept { return static_cast<State> (state); }

private:
    std::vector<float> gainBuffer;
    float threshold = 0.0f;
    float holdMs = 0.0f;
    kvb::LevelDetector<float> envelopeDetector;
    kvb::LevelDetector<float> gainSmoother;
    float prevEnv = 0.0f;
    int state = closed;
    float holdTimer = 0.0f;
    float msPerSample = 0.0001f;

    void resetState() noexcept;
};
} // namespace zbd
