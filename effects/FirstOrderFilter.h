#pragma once

#include <cmath>

namespace kvb
{
/** A first-order IIR section (a0 = 1) in transposed direct form, with the three bilinear
    designs the fuzz models use: a pre-warped low-pass, the stage coupling network and a
    pre-warped 16 Hz high-pass. */
class FirstOrderFilter
{
public:
    /** Low-pass at cutoffHz; the cutoff must lie below half the sample rate. */
    void setLowPass (float cutoffHz, float sampleRate) noexcept
    {
        auto w = 2.0f * piFloat * cutoffHz;
        auto kOverW = 1.0f / std::tan (w / (2.0f * sampleRate));
        auto n = 1.0f / (1.0f + kOverW);
        b0 = n;
        b1 = n;
        a1 = (1.0f - kOverW) * n;
    }

    /** The coupling network H(s) = 0.01 s / (1 + 0.011 s), not pre-warped. */
    void setCouplingNetwork (float sampleRate) noexcept
    {
        auto a = 2.0f * sampleRate;
        auto n = 1.0f / (1.0f + 0.011f * a);
        b0 = 0.01f * a * n;
        b1 = -b0;
        a1 = (1.0f - 0.011f * a) * n;
    }

    /** High-pass at 16 Hz. */
    void setHighPass16Hz (float sampleRate) noexcept
    {
        constexpr auto w = 100.53097f; // 2 pi 16
        auto k = w / std::tan (w / (2.0f * sampleRate));
        auto v = k * 0.0099471835f;    // k / w
        auto n = 1.0f / (1.0f + v);
        b0 = v * n;
        b1 = -b0;
        a1 = (1.0f - v) * n;
    }

    /** Takes another filter's coefficients, keeping this filter's state. */
    void copyDesignFrom (const FirstOrderFilter& other) noexcept
    {
        a1 = other.a1;
        b0 = other.b0;
        b1 = other.b1;
    }

    float processSample (float x) noexcept
    {
        auto y = b0 * x + z;
        z = b1 * x - a1 * y;
        return y;
    }

    void process (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = processSample (samples[i]);
    }

    /** Clears the state. */
    void reset() noexcept { z = 0.0f; }

    /** Clears a state that a non-finite input has spoiled; true when it did. */
    bool resetIfNotFinite() noexcept
    {
        if (std::isfinite (z))
            return false;
        z = 0.0f;
        return true;
    }

    float getB0() const noexcept { return b0; }
    float getB1() const noexcept { return b1; }
    float getA1() const noexcept { return a1; }
    float getState() const noexcept { return z; }
    void setState (float newState) noexcept { z = newState; }

private:
    static constexpr float piFloat = 3.14159265358979f;
    float a1 = 0.0f, b0 = 1.0f, b1 = 0.0f;
    float z = 0.0f;
};
} // namespace kvb
