#pragma once

#include <cmath>

namespace kvb
{
/** A first-order IIR section (a0 = 1), y = b0 x + b1 x[-1] - a1 y[-1], with the three bilinear
    designs the fuzz models use: a pre-warped low-pass, the stage coupling network and a
    pre-warped 16 Hz high-pass.

    Direct form I rather than the transposed form: with b1 = -b0 a constant input cancels
    exactly, so a high-pass fed DC decays to zero instead of sticking at a small offset that
    rounding cannot leave. The history is kept in double precision: at 8x and 16x
    oversampling the pole lies within 1e-4 of 1, and single-precision rounding of the
    recursion, amplified by that pole, became audible noise. */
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
        return static_cast<float> (step (x, x1, y1));
    }

    void process (float* samples, int numSamples) noexcept
    {
        // The history lives in locals: stores to samples could alias the members and would
        // make every sample wait for the last one's store.
        auto x = x1, y = y1;
        int i = 0;
        for (; i + 1 < numSamples; i += 2)
            stepPair (samples[i], samples[i + 1], x, y);
        if (i < numSamples)
            samples[i] = static_cast<float> (step (samples[i], x, y));
        x1 = x;
        y1 = y;
    }

    /** Runs filters[ch] over channels[ch] for one or two channels; two share one loop, so
        their recursions overlap. */
    static void process (FirstOrderFilter* filters, float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (numChannels < 2)
        {
            if (numChannels == 1)
                filters[0].process (channels[0], numSamples);
            return;
        }

        auto& l = filters[0];
        auto& r = filters[1];
        auto lx = l.x1, ly = l.y1, rx = r.x1, ry = r.y1;
        auto* left = channels[0];
        auto* right = channels[1];
        int i = 0;
        for (; i + 1 < numSamples; i += 2)
        {
            l.stepPair (left[i], left[i + 1], lx, ly);
            r.stepPair (right[i], right[i + 1], rx, ry);
        }
        if (i < numSamples)
        {
            left[i] = static_cast<float> (l.step (left[i], lx, ly));
            right[i] = static_cast<float> (r.step (right[i], rx, ry));
        }
        l.setHistory (lx, ly);
        r.setHistory (rx, ry);
    }

    /** Clears the state. */
    void reset() noexcept { x1 = y1 = 0.0; }

    /** Clears a state that a non-finite input has spoiled; true when it did. */
    bool resetIfNotFinite() noexcept
    {
        if (std::isfinite (x1) && std::isfinite (y1))
            return false;
        reset();
        return true;
    }

    float getB0() const noexcept { return b0; }
    float getB1() const noexcept { return b1; }
    float getA1() const noexcept { return a1; }
    /** The previous input and output. */
    double getInputHistory() const noexcept { return x1; }
    double getOutputHistory() const noexcept { return y1; }
    void setHistory (double previousInput, double previousOutput) noexcept
    {
        x1 = previousInput;
        y1 = previousOutput;
    }

private:
    /** One sample through the recursion with the given history, which it moves on. */
    double step (float x, double& previousInput, double& previousOutput) const noexcept
    {
        const auto y = static_cast<double> (b0) * x + static_cast<double> (b1) * previousInput - static_cast<double> (a1) * previousOutput;
        previousInput = x;
        previousOutput = y;
        return y;
    }

    /** Two samples in place; the second output is taken from the history before the first,
        y1 = w1 - a1 w0 + a1^2 y[-1], so a block's serial chain is half as long. */
    void stepPair (float& first, float& second, double& previousInput, double& previousOutput) const noexcept
    {
        const auto b0d = static_cast<double> (b0), b1d = static_cast<double> (b1), a1d = static_cast<double> (a1);
        const auto w0 = b0d * first + b1d * previousInput;
        const auto w1 = b0d * second + b1d * first;
        const auto out0 = w0 - a1d * previousOutput;
        const auto out1 = (w1 - a1d * w0) + (a1d * a1d) * previousOutput;
        previousInput = second;
        previousOutput = out1;
        first = static_cast<float> (out0);
        second = static_cast<float> (out1);
    }

    static constexpr float piFloat = 3.14159265358979f;
    float a1 = 0.0f, b0 = 1.0f, b1 = 0.0f;
    double x1 = 0.0, y1 = 0.0;
};
} // namespace kvb
