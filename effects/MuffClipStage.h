#pragma once

#include "effects/FirstOrderFilter.h"

namespace zbd
{
/** One clipping stage of the transistor fuzz: an inverting gain stage with a diode pair and a
    capacitor in its feedback path, solved per sample by a fixed number of Newton steps.
    Holds the state of two channels.

    The solve never leaves the stage non-finite: each Newton iterate is kept inside the window
    where the diode exponentials stay finite (exponent at most 88), so a hot input no longer
    overflows them, and a solve whose iterates stay inside gives the plain result.
*/
class MuffClipStage
{
public:
    /** Diode law and solver settings for one run over a block. */
    struct Controls
    {
        /** True for the fixed symmetric law (thermal voltage 0.02585 V); false for the kp/kn law. */
        bool symmetric = true;
        /** Newton steps per sample. */
        int iterations = 4;
        /** 2 C fs of the feedback capacitor. */
        float d = 0.0f;
        /** Slopes of the positive and negative diode exponentials (1/V) of the asymmetric law. */
        float kp = 0.0f, kn = 0.0f;
        /** Per-sample values for the run, used instead of the constants when not null. */
        const float* dPerSample = nullptr;
        const float* kpPerSample = nullptr;
        const float* knPerSample = nullptr;
    };

    static constexpr float thermalVoltage = 0.02585f;
    /** Above this rate (8x and 16x oversampling of common rates) the solve runs in double
        precision: a sample then moves the stage so little that in single precision the
        capacitor current, a small difference of two large histories, and the coupling filter,
        whose pole lies within 1e-4 of 1, drown in rounding noise that the stage's gain raises
        above the aliasing the oversampling removes. Below it single precision is clean and
        costs half. */
    static constexpr double doublePrecisionAbove = 200000.0;

    /** Designs the coupling filters for the rate and clears the state. */
    void prepare (double sampleRate) noexcept;
    /** Clears the coupling filters and the output and capacitor histories. */
    void reset() noexcept;

    /** The output of a stage at rest under the given law: no input, and no current through
        the capacitor. The same for every rate and every capacitor. */
    static double restingOutput (const Controls& controls) noexcept;

    /** Puts the stage at rest under the law, with its coupling network charged to a steady
        input of inputAtRest (the resting output of the stage before it in a cascade). From
        cleared histories the coupling networks would charge for tens of milliseconds, which
        a warm-up at a high rate does not cover and the next stages amplify into a thump. */
    void settle (const Controls& controls, float inputAtRest) noexcept;
    /** Clears the state if any part of it is not finite (after non-finite input); true when it did. */
    bool resetIfNotFinite() noexcept;

    /** Runs this stage over one or two channels in place. */
    void process (float* const* channels, int numChannels, int numSamples, const Controls& controls) noexcept;

    /** Runs several stages in cascade over one or two channels in place. The result equals
        running them one after another, but the stages and channels are solved side by side. */
    static void processCascade (MuffClipStage* const* stages, int numStages, float* const* channels,
                                int numChannels, int numSamples, const Controls& controls) noexcept;

    /** Last output and capacitor history of a channel. */
    double getOutputHistory (int channel) const noexcept { return yPrev[channel]; }
    double getCapacitorHistory (int channel) const noexcept { return c[channel]; }

private:
    float sampleRate = 48000.0f;
    kvb::FirstOrderFilter coupling[2];
    double yPrev[2] {};
    double c[2] {};
};
} // namespace zbd
