/*
 * Test signals are built here as plain vectors, driven through an effect node block by block, and
 * measured afterwards. A signal from sine() or testSignal() can go to run() or runMono(), and
 * peak() and allFinite() judge the result. run() calls nothing on the node but process(), so any
 * preparing or resetting is up to the caller.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "effects/EffectBase.h"

namespace kztest
{
using Channels = std::vector<std::vector<float>>;

/** Sets a node parameter to a plain (not normalised) value. */
inline void setParameter (zbd::EffectBase& node, const char* id, float value)
{
    auto* p = node.getParameters().getParameter (id);
    jassert (p != nullptr);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline std::vector<float> sine (double hz, double rate, double amplitude, size_t length)
{
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate));
    return x;
}

/** Largest magnitude from index `from` on. */
inline float peak (const std::vector<float>& x, size_t from = 0)
{
    // Stays 0 when from lies past the end. A NaN sample loses the comparison in std::max and
    // leaves no trace here; allFinite() finds it.
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

/** Runs equally long channels through a node's process() in blocks and returns the output. */
inline Channels run (zbd::EffectBase& node, Channels channels, int blockSize = 512)
{
    const auto numChannels = (int) channels.size();
    // Needs at least one channel, whose length stands for all of them.
    const auto length = channels[0].size();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (size_t start = 0; start < length; start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, length - start);
        // The last block may be short: 1100 samples in blocks of 512 give 512, 512 and 76. The
        // final argument keeps the existing memory while the node sees the true length.
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, channels[(size_t) ch].data() + start, n);
        node.process (buffer);
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, channels[(size_t) ch].begin() + (long) start);
    }
    return channels;
}

inline std::vector<float> runMono (zbd::EffectBase& node, std::vector<float> signal, int blockSize = 512)
{
    return run (node, { std::move (signal) }, blockSize)[0];
}

/** Test signal shapes of the robustness sweeps (110 Hz where periodic). */
enum class Shape { sine, square, noise, step, impulse, dc };
// A new shape must be added here by hand, and to the switch in testSignal().
inline constexpr Shape allShapes[] = { Shape::sine, Shape::square, Shape::noise, Shape::step, Shape::impulse, Shape::dc };

inline std::vector<float> testSignal (Shape shape, float amplitude, double rate, size_t length)
{
    // The fixed seed makes the noise the same on each call.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (length, 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        // Position within the cycle, from 0 up to 1: at 48000 Hz, sample 300 gives 0.6875, so the
        // square is at -1.
        const auto phase = std::fmod ((double) i * 110.0 / rate, 1.0);
        switch (shape)
        {
            case Shape::sine:    x[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * phase); break;
            case Shape::square:  x[i] = phase < 0.5 ? 1.0f : -1.0f; break;
            case Shape::noise:   x[i] = dist (rng); break;
            case Shape::step:    x[i] = i >= length / 4 ? 1.0f : 0.0f; break;
            case Shape::impulse: x[i] = i == 0 ? 1.0f : 0.0f; break;
            case Shape::dc:      x[i] = 1.0f; break;
        }
        x[i] *= amplitude;
    }
    return x;
}
} // namespace kztest
