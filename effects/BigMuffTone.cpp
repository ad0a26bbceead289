/*
 * Runs at most two channels through a second-order filter designed from the resistor and capacitor
 * values of one table row. Tone and mids pass through ramps, and computeCoefficients turns the
 * ramped values and the chosen row into coefficients shared by both channels. While a ramp moves,
 * the design is redone for each sample; otherwise it is done once per block. prepare comes first,
 * because it gives the ramps and the design their sample rate.
 */
#include "effects/BigMuffTone.h"
#include "effects/NodeHelpers.h"

namespace zbd
{
using NodeHelpers::parameterOf;

// Sets 2 and 10 are the same circuit; 0 and 10 differ only in R1.
const std::array<BigMuffTone::ToneStackValues, BigMuffTone::numToneStacks> BigMuffTone::toneStacks { {
    { "", 22000.0f, 10.0e-9f, 4.0e-9f, 22000.0f, 7700.0f, 28600.0f, 100000.0f },
    { "", 33000.0f, 10.0e-9f, 4.0e-9f, 33000.0f, 7700.0f, 28600.0f, 100000.0f },
    { "", 39000.0f, 10.0e-9f, 4.0e-9f, 22000.0f, 7700.0f, 28600.0f, 100000.0f },
    { "", 20000.0f, 10.0e-9f, 3.9e-9f, 22000.0f, 7700.0f, 28600.0f, 100000.0f },
    { "", 39000.0f, 6.8e-9f, 6.8e-9f, 22000.0f, 2200.0f, 25000.0f, 100000.0f },
    { "", 39000.0f, 10.0e-9f, 12.0e-9f, 22000.0f, 3300.0f, 25000.0f, 100000.0f },
    { "", 470000.0f, 1.5e-9f, 15.0e-9f, 22000.0f, 3300.0f, 25000.0f, 250000.0f },
    { "", 20000.0f, 10.0e-9f, 3.9e-9f, 22000.0f, 10000.0f, 25000.0f, 100000.0f },
    { "", 39000.0f, 10.0e-9f, 10.0e-9f, 22000.0f, 7700.0f, 28600.0f, 100000.0f },
    { "", 39000.0f, 5.6e-9f, 10.0e-9f, 22000.0f, 7700.0f, 28600.0f, 100000.0f },
    { "", 39000.0f, 10.0e-9f, 4.0e-9f, 22000.0f, 7700.0f, 28600.0f, 100000.0f },
} };

juce::AudioProcessorValueTreeState::ParameterLayout BigMuffTone::createLayout()
{
    // Names are added in table order, so the choice's index is also the row index in toneStacks.
    // The default of 2 is the third row.
    juce::StringArray typeNames;
    for (const auto& set : toneStacks)
        typeNames.add (set.name);

    auto layout = createBaseLayout();
    layout.add (std::make_unique<kvb::PercentParameter> (juce::ParameterID { toneId, 0 }, juce::String(), 0.5f),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { midsId, 0 }, juce::String(), 0.5f),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { typeId, 0 }, juce::String(), typeNames, 2));
    return layout;
}

BigMuffTone::BigMuffTone (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager),
      tone (parameterOf<kvb::FloatParameter> (parameters, toneId)),
      mids (parameterOf<kvb::FloatParameter> (parameters, midsId)),
      type (NodeHelpers::rawValueOf (parameters, typeId))
{
}

// Geometric mean of two RC corner frequencies, R1 with C1 and the mids resistance with C2. For row
// 2 at m = 0.5 the mids resistance is 7700 + 0.5 * 28600 = 22000 ohms, the corners are about 408
// Hz and 1809 Hz, and the centre is about 859 Hz. Raising m lowers the centre.
float BigMuffTone::centreFrequency (float m, const ToneStackValues& set) noexcept
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    auto rm = set.Rmid0 + m * set.Rmid1;
    return std::sqrt ((1.0f / (twoPi * rm * set.C2)) * (1.0f / (twoPi * set.R1 * set.C1)));
}

// Substitutes s = k (1 - 1/z) / (1 + 1/z) into a second-order analogue transfer function. Its
// denominator terms are a, b and c, with the powers of k already multiplied in; its numerator
// terms are e, k * q and ra + rm. The tone position splits Rtone into ra and rb, so it changes the
// numerator only and leaves the poles alone.
BigMuffTone::Coefficients BigMuffTone::computeCoefficients (float t, float m, const ToneStackValues& set, float fs) noexcept
{
    auto rm = set.Rmid0 + m * set.Rmid1;
    auto ra = (1.0f - t) * set.Rtone;
    auto rb = t * set.Rtone;
    auto p = set.C1 * set.C2 * rm * set.R1;
    auto q = set.C2 * rm * (set.R1 + set.Rtone);

    auto w0 = juce::MathConstants<float>::twoPi * centreFrequency (m, set);
    // This k makes the digital response match the analogue one exactly at the centre frequency,
    // where plain 2 * fs would shift it. The tangent needs a centre below half the sample rate.
    auto k = w0 / std::tan (w0 / (2.0f * fs));
    auto kk = k * k;

    auto a = set.Rtone * p * kk;
    auto b = ((set.Rtone + rm) * set.R1 * set.C1 + q) * k;
    auto c = set.R1 + rm + set.Rtone;
    auto d = 1.0f / (a + b + c);
    auto e = rb * p * kk;

    // Multiplying by d normalises a0 to 1. The gain at DC is (ra + rm) / c and at half the sample
    // rate it is t. For row 2 at m = 0.5, DC gain falls from 122000 / 161000, about 0.76, at t = 0
    // to 22000 / 161000, about 0.14, at t = 1.
    return { (k * q + e + ra + rm) * d,
             2.0f * (ra + rm - e) * d,
             (e - k * q + ra + rm) * d,
             2.0f * (c - a) * d,
             (a - b + c) * d };
}

const BigMuffTone::ToneStackValues& BigMuffTone::currentSet() const noexcept
{
    // The raw value of a choice parameter is its index as a float; the clamp keeps the lookup
    // inside the table.
    auto index = juce::jlimit (0, numToneStacks - 1, static_cast<int> (type.load (std::memory_order_relaxed)));
    return toneStacks[static_cast<size_t> (index)];
}

void BigMuffTone::prepare (double newSampleRate, int)
{
    sampleRate = static_cast<float> (newSampleRate);

    for (auto* ramp : { &toneRamp, &midsRamp })
        ramp->reset (newSampleRate, 0.01);

    // Starting the ramps at their targets lets the first block take the constant path unless a
    // parameter has moved since.
    toneRamp.setCurrentAndTargetValue (tone.getModulatedValue());
    midsRamp.setCurrentAndTargetValue (mids.getModulatedValue());

    auto k = computeCoefficients (toneRamp.getCurrentValue(), midsRamp.getCurrentValue(), currentSet(), sampleRate);

    for (auto& f : filters)
    {
        f.k = k;
        f.reset();
    }
}

void BigMuffTone::jumpToParameters() noexcept
{
    // The filters take their design from the ramps' values in the next block.
    toneRamp.setCurrentAndTargetValue (tone.getModulatedValue());
    midsRamp.setCurrentAndTargetValue (mids.getModulatedValue());
}

void BigMuffTone::process (juce::AudioBuffer<float>& buffer)
{
    // The row is read once per block and has no ramp, so a new type takes effect at a block
    // boundary, with the filter states carried over.
    const auto& set = currentSet();
    toneRamp.setTargetValue (tone.getModulatedValue());
    midsRamp.setTargetValue (mids.getModulatedValue());

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0)
        return;

    if (toneRamp.isSmoothing() || midsRamp.isSmoothing())
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

        for (int i = 0; i < numSamples; ++i)
        {
            // Both ramps advance once per sample frame, not once per channel, so left and right
            // get the same design.
            auto m = midsRamp.getNextValue();
            auto t = toneRamp.getNextValue();
            filters[0].k = filters[1].k = computeCoefficients (t, m, set, sampleRate);
            left[i] = filters[0].processSample (left[i]);

            if (right != nullptr)
                right[i] = filters[1].processSample (right[i]);
        }
    }
    else
    {
        // Redone even when tone and mids stand still, because the type may have changed or
        // jumpToParameters may have moved the ramps without touching the filters.
        filters[0].k = filters[1].k = computeCoefficients (toneRamp.getCurrentValue(), midsRamp.getCurrentValue(), set, sampleRate);

        // Copies of the filters: stores to the buffer could alias their states and would make
        // every sample wait for the last one's store.
        auto first = filters[0], second = filters[1];
        auto* left = buffer.getWritePointer (0);

        if (numChannels > 1)
        {
            // Both channels in one loop, so their recursions overlap.
            auto* right = buffer.getWritePointer (1);

            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = first.processSample (left[i]);
                right[i] = second.processSample (right[i]);
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                left[i] = first.processSample (left[i]);
        }

        // Hands the states back so the next block continues from here. With one channel the second
        // filter's state returns unchanged.
        filters[0] = first;
        filters[1] = second;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        buffer.applyGain (ch, 0, numSamples, outputGain);

    // A non-finite input would otherwise keep the filters silent until the next prepare.
    for (auto& f : filters)
        if (! std::isfinite (f.s1) || ! std::isfinite (f.s2))
            f.reset();
}
} // namespace zbd
