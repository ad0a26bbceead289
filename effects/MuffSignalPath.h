#pragma once

#include <juce_dsp/juce_dsp.h>
#include "core/FloatParameter.h"
#include "effects/FirstOrderFilter.h"

namespace zbd
{
/** The road the fuzz clipper and the fuzz drive share around their clipping stages: a
    "harmonics" low-pass and the "sustain" gain in front, a 16 Hz high-pass and the "level"
    output gain with its fixed makeup and polarity behind. At most two channels. */
class MuffSignalPath
{
public:
    /** Fixed output makeup, about +13 dB. */
    static constexpr float outputMakeup = 4.4668365f;
    /** The pre-filter stays at or below this share of the sample rate, so it stays stable
        at low rates and without oversampling. */
    static constexpr float maxCutoffShare = 0.45f;

    MuffSignalPath (kvb::FloatParameter& sustain, kvb::FloatParameter& harmonics, kvb::FloatParameter& level);

    /** Parameter maps: "harmonics" to the pre-filter cutoff in Hz (500 to 22000, 1200 at mid
        travel), "sustain" to a linear gain (0.4 to 2, 1 at mid travel) and "level" to dB
        (-60 to 0, -9 at mid travel). */
    static float cutoffForHarmonics (float position) noexcept;
    static float gainForSustain (float position) noexcept;
    static float dbForLevel (float position) noexcept;
    /** Output gain of a "level" position before the polarity: 0 at -60 dB. */
    static float outputGainForLevel (float position) noexcept;

    /** Designs and clears the filters; cutoff and gains jump to the parameters' values
        (the output gain to its value times polarity). */
    void prepare (double sampleRate, float polarity) noexcept;
    /** Cutoff and gains end their ramps at the parameters' values now (the output gain at its
        value times polarity); the filters keep their states. */
    void jumpToParameters (float polarity) noexcept;
    /** Pre-filter and sustain gain, in place. */
    void processFront (float* const* channels, int numChannels, int numSamples) noexcept;
    /** High-pass and output gain times polarity (+1 or -1), in place. */
    void processBack (float* const* channels, int numChannels, int numSamples, float polarity) noexcept;
    /** Clears filter states that non-finite input has spoiled. */
    void resetIfNotFinite() noexcept;
    /** Puts the filters at rest for silence in front and a steady clipper output of
        clipperOutputAtRest behind, which the high-pass then already holds back. */
    void settle (float clipperOutputAtRest) noexcept;

    /** The filters' designs and histories: what silence through the path leaves behind. */
    struct Filters
    {
        kvb::FirstOrderFilter pre[2], high[2];
    };
    Filters getFilters() const noexcept { return { { preFilters[0], preFilters[1] }, { highPasses[0], highPasses[1] } }; }
    void setFilters (const Filters& f) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            preFilters[ch] = f.pre[ch];
            highPasses[ch] = f.high[ch];
        }
    }

    /** The pre-filter cutoff in Hz reached so far. */
    float getCutoff() const noexcept { return cutoff.current; }

private:
    /** Moves by a constant factor per sample, so a sweep sounds even. */
    struct MultiplicativeRamp
    {
        float current = 1.0f, target = 1.0f, factor = 1.0f;
        int steps = 0, stepsLeft = 0;

        void jumpTo (float value) noexcept;
        void setTarget (float value) noexcept;
        float next() noexcept;
        bool isMoving() const noexcept { return stepsLeft > 0; }
    };

    float cutoffTarget() const noexcept;

    kvb::FloatParameter& sustain;
    kvb::FloatParameter& harmonics;
    kvb::FloatParameter& level;
    float sampleRate = 48000.0f;
    MultiplicativeRamp cutoff;
    kvb::FirstOrderFilter preFilters[2];
    juce::dsp::Gain<float> sustainGain;
    kvb::FirstOrderFilter highPasses[2];
    juce::dsp::Gain<float> outputGain;
};
} // namespace zbd
