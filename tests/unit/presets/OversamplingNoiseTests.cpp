#include "core/ZembrikProcessor.h"

#include <complex>
#include <iostream>
#include <gtest/gtest.h>

namespace
{
using Complex = std::complex<double>;

/** In-place DFT of any length whose factors are small (96000 = 2^8 * 3 * 5^3): the analysis
    needs 2 s at 48 kHz exactly, so that 1991 Hz falls on a bin. */
void dft (std::vector<Complex>& x)
{
    const auto n = x.size();
    if (n <= 1)
        return;

    size_t p = 2;
    while (n % p != 0)
        ++p;
    const auto m = n / p;

    std::vector<std::vector<Complex>> parts (p, std::vector<Complex> (m));
    for (size_t r = 0; r < p; ++r)
    {
        for (size_t k = 0; k < m; ++k)
            parts[r][k] = x[k * p + r];
        dft (parts[r]);
    }

    const auto step = -2.0 * juce::MathConstants<double>::pi / (double) n;
    for (size_t k = 0; k < n; ++k)
    {
        Complex sum;
        for (size_t r = 0; r < p; ++r)
            sum += parts[r][k % m] * std::polar (1.0, step * (double) ((r * k) % n));
        x[k] = sum;
    }
}

/** Energy outside the harmonics of f0 (aliases and noise, 20 Hz to 20 kHz) over the energy
    of the harmonics, in dB, under a periodic 4-term Blackman-Harris window. */
double nonHarmonicRatioDb (const float* samples, int numSamples, double rate, double f0)
{
    std::vector<Complex> spectrum ((size_t) numSamples);
    const auto w = 2.0 * juce::MathConstants<double>::pi / numSamples;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto window = 0.35875 - 0.48829 * std::cos (w * i) + 0.14128 * std::cos (2 * w * i) - 0.01168 * std::cos (3 * w * i);
        spectrum[(size_t) i] = window * samples[i];
    }
    dft (spectrum);

    const auto binHz = rate / numSamples;
    double harmonic = 0.0, other = 0.0;
    for (int bin = 1; bin < numSamples / 2; ++bin)
    {
        const auto hz = bin * binHz;
        const auto energy = std::norm (spectrum[(size_t) bin]);
        const auto nearest = std::round (hz / f0);
        if (nearest >= 1.0 && std::abs (bin - nearest * f0 / binHz) <= 3.0)
            harmonic += energy;
        else if (hz >= 20.0 && hz <= 20000.0)
            other += energy;
    }
    return 10.0 * std::log10 (other / harmonic);
}

/** The default preset fed a 0 dBFS 1991 Hz sine at 48 kHz for 3 s; the ratio over the
    last 2 s of channel 0. */
double defaultPresetSineRatioDb (int factorIndex, int modeIndex)
{
    constexpr double rate = 48000.0, f0 = 1991.0;
    constexpr int blockSize = 512, numSamples = 3 * (int) rate, analysed = 2 * (int) rate;

    ZembrikProcessor processor;
    auto& tree = processor.getParameterTree();
    tree.getParameter ("os_factor")->setValueNotifyingHost (tree.getParameter ("os_factor")->convertTo0to1 ((float) factorIndex));
    tree.getParameter ("os_mode")->setValueNotifyingHost (tree.getParameter ("os_mode")->convertTo0to1 ((float) modeIndex));
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> signal (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = (float) std::sin (2.0 * juce::MathConstants<double>::pi * f0 * i / rate);
        signal.setSample (0, i, v);
        signal.setSample (1, i, v);
    }

    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, numSamples - start));
        processor.processBlock (block, midi);
    }
    processor.releaseResources();

    return nonHarmonicRatioDb (signal.getReadPointer (0, numSamples - analysed), analysed, rate, f0);
}
} // namespace

// Every oversampling factor must pay for itself: a higher factor may not add noise of its
// own (filters and solvers whose single-precision state runs out of resolution at 384 and
// 768 kHz) on top of the aliasing it removes.
TEST (OversamplingNoise, HigherFactorsAreAtLeastAsCleanAsFourTimes)
{
    const char* modeNames[] = { "min. phase", "linear phase" };
    // Measured: 1x -42 dB, 2x -86, 4x -119 to -120, 8x and 16x -135 to -139.
    const double bounds[] = { -38.0, -80.0, -110.0, -125.0, -125.0 };
    constexpr double margin = 1.0;

    for (int mode = 0; mode < 2; ++mode)
    {
        double ratios[5];
        for (int factor = 0; factor < 5; ++factor)
        {
            ratios[factor] = defaultPresetSineRatioDb (factor, mode);
            std::cout << modeNames[mode] << " " << (1 << factor) << "x: " << ratios[factor] << " dB\n";
            EXPECT_LT (ratios[factor], bounds[factor]) << modeNames[mode] << " " << (1 << factor) << "x";
        }
        EXPECT_LE (ratios[3], ratios[2] + margin) << modeNames[mode] << " 8x against 4x";
        EXPECT_LE (ratios[4], ratios[2] + margin) << modeNames[mode] << " 16x against 4x";
    }
}
