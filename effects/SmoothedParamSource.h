#pragma once

#include <vector>
#include "core/FloatParameter.h"

namespace zbd
{
/** Turns one node parameter into a control value per block or, while it ramps, per sample.
    The mapping is applied before the ramp, so the ramp moves in the mapped quantity. */
class SmoothedParamSource
{
public:
    /** Maps a parameter value to the control quantity at the given sample rate. */
    using Mapping = float (*) (float value, double sampleRate);

    explicit SmoothedParamSource (kvb::FloatParameter& parameterToFollow);

    /** Installs the value-to-control mapping (identity until then). */
    void setMapping (Mapping newMapping) noexcept { mapping = newMapping; }
    /** Ramp length in seconds, used from the next prepare on. */
    void setRampTime (double seconds) noexcept { rampSeconds = seconds; }

    /** Sizes the value buffer (keeping its storage when it shrinks) and jumps to the parameter's current control value. */
    void prepare (double sampleRate, int blockSize);
    /** Frees the value buffer; the next prepare sizes it again. */
    void release() noexcept;
    /** Jumps to the parameter's current control value. */
    void jump() noexcept;
    /** Reads the parameter once and fills the values of the next numSamples samples
        (at most the prepared block size). */
    void nextBlock (int numSamples) noexcept;

    /** The followed parameter's value now, before the mapping. */
    float getParameterValue() const noexcept { return parameter.getModulatedValue(); }

    /** True when the last block's values move. */
    bool isRamping() const noexcept { return ramping; }
    /** The control value of sample i of the last block. */
    float getValue (int i) const noexcept { return ramping ? values[static_cast<size_t> (i)] : current; }
    /** The per-sample values of the last block, meaningful only while ramping. */
    const float* getValues() const noexcept { return values.data(); }
    /** The value reached at the end of the last block. */
    float getCurrentValue() const noexcept { return current; }

private:
    kvb::FloatParameter& parameter;
    Mapping mapping = [] (float v, double) { return v; };
    double rampSeconds = 0.05;
    double sampleRate = 48000.0;
    int rampSteps = 0;
    int stepsLeft = 0;
    float current = 0.0f, target = 0.0f, step = 0.0f;
    std::vector<float> values;
    bool ramping = false;
};
} // namespace zbd
