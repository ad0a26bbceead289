#pragma once

#include <cmath>

namespace kvb
{
/** Rectifying envelope follower with separate attack and release ballistics.

    The coefficient of a sample is chosen by the direction of the previous output step,
    so the follower lags the input by one sample when it turns.
*/
template <typename SampleType>
class LevelDetector
{
public:
    virtual ~LevelDetector() = default;

    /** One step of the follower; the input is taken as it is (not rectified). */
    virtual SampleType processSample (SampleType x) noexcept { return step (x); }

    /** Sets the rate the times refer to and clears the envelope. */
    void prepare (double sampleRate) noexcept
    {
        expFactor = static_cast<SampleType> (-1000.0 / sampleRate);
        reset();
    }

    /** Clears the envelope. */
    void reset() noexcept
    {
        z = 0;
        increasing = true;
    }

    /** Attack and release times in milliseconds; times below 0.001 ms freeze that direction. */
    void setParameters (SampleType attackMs, SampleType releaseMs) noexcept
    {
        attackCoef = coefficientFor (attackMs);
        releaseCoef = coefficientFor (releaseMs);
    }

    /** Rectifies the input (the mean of the channels' magnitudes for several channels) into
        the output and runs the follower over it in place. The output may alias an input channel. */
    void processBlock (const SampleType* const* input, int numChannels, SampleType* output, int numSamples) noexcept
    {
        if (numChannels == 1)
        {
            for (int i = 0; i < numSamples; ++i)
                output[i] = std::abs (input[0][i]);
        }
        else
        {
            auto scale = static_cast<SampleType> (1) / static_cast<SampleType> (numChannels);

            for (int i = 0; i < numSamples; ++i)
            {
                SampleType sum = 0;

                for (int ch = 0; ch < numChannels; ++ch)
                    sum += std::abs (input[ch][i]);

                output[i] = sum * scale;
            }
        }

        for (int i = 0; i < numSamples; ++i)
            output[i] = step (output[i]);
    }

    /** The current envelope value. */
    SampleType getEnvelope() const noexcept { return z; }

    /** Coefficients in use, for callers that report or check them. */
    SampleType getAttackCoefficient() const noexcept { return attackCoef; }
    SampleType getReleaseCoefficient() const noexcept { return releaseCoef; }

private:
    SampleType step (SampleType x) noexcept
    {
        auto coef = increasing ? attackCoef : releaseCoef;
        auto y = z + (x - z) * coef;
        increasing = y > z;
        z = y;
        return y;
    }

    SampleType coefficientFor (SampleType ms) const noexcept
    {
        if (ms < static_cast<SampleType> (0.001))
            return 0;
        return static_cast<SampleType> (1) - std::exp (expFactor / ms);
    }

    SampleType expFactor = 1;
    SampleType z = 0;
    bool increasing = true;
    SampleType attackCoef = 1;
    SampleType releaseCoef = 1;
};
} // namespace kvb
