/*
 * Runs a two-integrator filter on each channel and overwrites the samples with its high-pass
 * output. The cutoff is read once per block and turned into the coefficients g and hc, while s1
 * and s2 carry the integrators from one block to the next.
 */
#include "effects/DCBlocker.h"

namespace zbd
{
juce::AudioProcessorValueTreeState::ParameterLayout DCBlocker::createLayout()
{
    auto layout = createBaseLayout();
    kvb::ParamUtils::ParameterList list;
    // A centre half way up the range keeps the travel linear.
    kvb::ParamUtils::addFreqHzParameter (list, { freqId, 0 }, "Frequency", 5.0f, 50.0f, 27.5f, 30.0f);
    layout.add (list.begin(), list.end());
    return layout;
}

DCBlocker::DCBlocker()
    : EffectBase ({}, createLayout(), nullptr)
{
    freq = dynamic_cast<kvb::FreqHzParameter*> (parameters.getParameter (freqId));
    jassert (freq != nullptr);
    updateCoefficients (freq->getModulatedValue());
}

void DCBlocker::updateCoefficients (float cutoff) noexcept
{
    // Depends on fs, so prepare() stores the rate before calling this. For 30 Hz at 44100 Hz, g is
    // about 0.00214 and hc about 0.997.
    g = std::tan (juce::MathConstants<float>::pi * cutoff / fs);
    hc = 1.0f / (1.0f + k * g + g * g);
}

void DCBlocker::prepare (double sampleRate, int)
{
    fs = (float) sampleRate;
    s1 = {};
    s2 = {};
    updateCoefficients (freq->getModulatedValue());
}

void DCBlocker::process (juce::AudioBuffer<float>& buffer)
{
    updateCoefficients (freq->getModulatedValue());

    const auto numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        auto z1 = s1[(size_t) ch];
        auto z2 = s2[(size_t) ch];

        for (int i = 0; i < numSamples; ++i)
        {
            // Solves the feedback loop directly from the two stored states. With a constant input
            // x, z1 settles at 0 and z2 at x, so this difference, and with it the output, becomes
            // 0.
            const auto yHP = hc * (data[i] - z1 * (g + k) - z2);
            const auto yBP = g * yHP + z1;
            z1 = g * yHP + yBP;
            const auto yLP = g * yBP + z2;
            z2 = g * yBP + yLP;
            data[i] = yHP;
        }

        // A non-finite input must not leave the filter stuck on non-finite states.
        if (! (std::isfinite (z1) && std::isfinite (z2)))
            z1 = z2 = 0.0f;

        s1[(size_t) ch] = z1;
        s2[(size_t) ch] = z2;
    }
}
} // namespace zbd
