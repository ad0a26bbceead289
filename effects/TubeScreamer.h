#pragma once

#include <array>
#include "core/FloatParameter.h"
#include "effects/DCBlocker.h"
#include "effects/EffectBase.h"
#include "effects/TubeScreamerWDF.h"

namespace zbd
{
/** The diode-clipping overdrive: per channel an op-amp gain stage with clipping diodes in its
    feedback loop (TubeScreamerWDF), followed by a 30 Hz DC blocker. Handles at most two channels.
*/
class TubeScreamer : public EffectBase
{
public:
    static constexpr const char* uid = "2F2F0F1E-D5FF-473D-8B7C-C5D0E251879D";

    static constexpr const char* gainId = "gain";
    static constexpr const char* diodeId = "diode";
    static constexpr const char* numDiodesId = "num_diodes";

    /** Level trim before and after the circuit, 10^-0.3 (about -6 dB). */
    static constexpr float levelTrim = 0.50118723f;

    explicit TubeScreamer (juce::UndoManager* undoManager);

    int getCategory() const override { return EffectCategory::distortion; }
    juce::String getUid() const override { return uid; }

    /** Sets both circuits and the blocker to the rate, at rest. */
    void prepare (double sampleRate, int maxBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Drive taper of a "gain" value: (10^gain - 1) / 9, 0 to 1. */
    static float taperForGain (float gain) noexcept { return (std::pow (10.0f, gain) - 1.0f) / 9.0f; }

    /** The circuit of channel 0 or 1. */
    const TubeScreamerWDF& getCircuit (int channel) const noexcept { return circuits[(size_t) channel]; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    int diodeIndex() const noexcept { return (int) diode->load (std::memory_order_relaxed); }

    kvb::PercentParameter* gain = nullptr;
    std::atomic<float>* diode = nullptr;
    kvb::FloatParameter* numDiodes = nullptr;
    std::array<TubeScreamerWDF, 2> circuits;
    DCBlocker dcBlocker;
};
} // namespace zbd
