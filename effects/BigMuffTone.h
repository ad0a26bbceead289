#pragma once

#include <array>
#include "core/FloatParameter.h"
#include "effects/EffectBase.h"

namespace zbd
{
/** The passive tone network of the transistor fuzz: a low-pass and a high-pass branch blended
    by the tone pot, with a mids control and eleven component sets ("type"). Realised as one
    bilinear second-order filter per channel followed by a fixed gain of 10^0.3. Handles at
    most two channels. */
class BigMuffTone : public EffectBase
{
public:
    static constexpr const char* uid = "FAD8DF73-921A-405F-94F7-495C48440AA5";

    static constexpr const char* toneId = "tone";
    static constexpr const char* midsId = "mids";
    static constexpr const char* typeId = "type";

    /** Gain after the network, 10^0.3. */
    static constexpr float outputGain = 1.9952623f;

    /** One component set, ohms and farads. R2 takes no part in the filter. */
    struct ToneStackValues
    {
        const char* name;
        float R1, C1, C2, R2, Rmid0, Rmid1, Rtone;
    };

    static constexpr int numToneStacks = 11;
    static const std::array<ToneStackValues, numToneStacks> toneStacks;

    /** Second-order section with a0 = 1. */
    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    /** The network's bilinear coefficients for tone t and mids m (0 to 1), pre-warped at its
        centre frequency. */
    static Coefficients computeCoefficients (float tone, float mids, const ToneStackValues& set, float sampleRate) noexcept;
    /** Centre frequency in Hz of a set at a mids value. */
    static float centreFrequency (float mids, const ToneStackValues& set) noexcept;

    explicit BigMuffTone (juce::UndoManager* undoManager);

    int getCategory() const override { return EffectCategory::toneStack; }
    juce::String getUid() const override { return uid; }

    void prepare (double sampleRate, int maxBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void jumpToParameters() noexcept override;

private:
    /** Transposed direct form II with its state in double precision: the poles sit near
        1 at high oversampling rates, where single-precision state turned rounding into
        noise well above the aliasing the oversampling removes. */
    struct Biquad
    {
        Coefficients k { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        double s1 = 0.0, s2 = 0.0;

        float processSample (float input) noexcept
        {
            const auto x = static_cast<double> (input);
            const auto y = k.b0 * x + s1;
            s1 = k.b1 * x + s2 - k.a1 * y;
            s2 = k.b2 * x - k.a2 * y;
            return static_cast<float> (y);
        }

        void reset() noexcept { s1 = s2 = 0.0; }
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    const ToneStackValues& currentSet() const noexcept;

    kvb::FloatParameter& tone;
    kvb::FloatParameter& mids;
    std::atomic<float>& type;
    float sampleRate = 48000.0f;
    std::array<Biquad, 2> filters;
    juce::LinearSmoothedValue<float> toneRamp, midsRamp;
};
} // namespace zbd
