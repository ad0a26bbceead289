/*
 * Plays a synthetic plucked-string signal through a newly constructed ZembrikProcessor and
 * compares its level before and after; another test checks that three forwarded parameters have
 * targets. Neither test loads a preset or sets a parameter, so both check the state the
 * constructor leaves. The level test prepares the processor, then feeds it consecutive blocks that
 * refer to one buffer's memory, so the output replaces the input there and has to be measured
 * against a copy taken beforehand.
 */
#include "core/ForwardingParameter.h"
#include "core/ZembrikProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** A plucked low string: a decaying harmonic tone with a bright attack, one note every
    half second on alternating pitches, scaled to the given RMS over the whole signal. */
juce::AudioBuffer<float> guitarLikeSignal (double rate, int numSamples, float targetRms)
{
    juce::AudioBuffer<float> b (2, numSamples);
    const int noteLength = (int) (rate * 0.5);
    const double pitches[] = { 110.0, 146.83, 164.81, 82.41 };

    for (int i = 0; i < numSamples; ++i)
    {
        const int note = i / noteLength;
        const double t = (double) (i % noteLength) / rate;
        const double f = pitches[note % 4];
        double v = 0.0;
        // Harmonic h decays at 3 + 1.5h per second, so the 12th (21 per second) dies long before
        // the fundamental (4.5 per second).
        for (int h = 1; h <= 12; ++h)
            v += std::exp (-t * (3.0 + 1.5 * h)) / h * std::sin (2.0 * juce::MathConstants<double>::pi * f * h * t);
        b.setSample (0, i, (float) v);
    }

    // The signal must not be silent, or the gain below divides by zero; sample 0 is always 0, so
    // numSamples has to exceed 1.
    const auto rms = b.getRMSLevel (0, 0, numSamples);
    b.applyGain (0, 0, numSamples, targetRms / rms);
    b.copyFrom (1, 0, b, 0, 0, numSamples);
    return b;
}

// Pools the squares of all channels into one mean; the 1e-30 keeps the logarithm finite, so
// silence reads -300 dB.
double rmsDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return 10.0 * std::log10 (sum / (b.getNumChannels() * length) + 1e-30);
}
} // namespace

TEST (DefaultPresetSound, ForwardedControlsAreBound)
{
    ZembrikProcessor processor;
    auto* forwarding = processor.getForwardingManager();
    ASSERT_NE (forwarding, nullptr);

    const std::pair<const char*, const char*> expected[] = { { "volumeParam", "gain" }, { "toneParam", "tone" }, { "sustainParam", "sustain" } };
    for (const auto& [id, target] : expected)
    {
        auto* p = forwarding->findForwardingParameter (id);
        ASSERT_NE (p, nullptr) << id;
        ASSERT_NE (p->getTarget(), nullptr) << id;
        EXPECT_EQ (p->getTarget()->paramID, target) << id;
    }
}

TEST (DefaultPresetSound, LevelAtDefaultsStaysWithinSixDecibelsOfTheInput)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const float inputRms = juce::Decibels::decibelsToGain (-18.0f);

    ZembrikProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const int numSamples = (int) rate * 4;
    auto signal = guitarLikeSignal (rate, numSamples, inputRms);
    const auto input = signal;

    juce::MidiBuffer midi;
    // Only whole blocks are processed; here 192000 samples make exactly 375 blocks of 512.
    for (int start = 0; start + blockSize <= numSamples; start += blockSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, blockSize);
        processor.processBlock (block, midi);
    }

    // Skip the first second: the parameter ramps and the circuits settle.
    const int from = (int) rate, length = numSamples - (int) rate - (numSamples % blockSize);
    const auto in = rmsDb (input, from, length);
    const auto out = rmsDb (signal, from, length);
    // The gain was set over all four seconds but this window covers the last three, hence the
    // tolerance.
    EXPECT_NEAR (in, -18.0, 0.5);
    EXPECT_NEAR (out, in, 6.0) << "output " << out << " dB, input " << in << " dB";
    processor.releaseResources();
}
