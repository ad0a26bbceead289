#pragma once

#include <array>
#include "core/ParamUtils.h"
#include "effects/EffectBase.h"

namespace zbd
{
/** Second-order high-pass (state-variable, topology-preserving form, Butterworth damping) that
    takes the DC offset off a clipping stage's output. It is a node of its own so that it has a
    parameter tree, but it is never put into a graph: its owner calls prepare() and process().
*/
class DCBlocker : public EffectBase
{
public:
    static constexpr const char* uid = "7443B15A-B104-477B-A5FE-FE3939512E8F";
    static constexpr const char* freqId = "freq";

    DCBlocker();

    int getCategory() const override { return EffectCategory::utility; }
    juce::String getUid() const override { return uid; }

    /** Stores the rate and clears both channels' states. */
    void prepare (double sampleRate, int maxBlockSize) override;
    /** High-passes at most two channels in place at the current "freq". */
    void process (juce::AudioBuffer<float>& buffer) override;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    void updateCoefficients (float cutoff) noexcept;

    /** Damping of resonance 1 / sqrt 2. */
    static constexpr float k = 1.4142135f;

    kvb::FreqHzParameter* freq = nullptr;
    float fs = 44100.0f;
    float g = 0.0f, hc = 1.0f;
    std::array<float, 2> s1 {}, s2 {};
};
} // namespace zbd
