/*
 * Filters and scales audio in place on both sides of a clipping stage that the caller runs between
 * processFront() and processBack(). prepare() comes first, as it sets the sample rate and ramp
 * lengths the rest uses. Both processing calls read the parameters once and hand them on as ramp
 * targets, so a change spreads over 20 ms. settle() sets filter states and leaves cutoff and gains
 * alone, while jumpToParameters() does the reverse.
 */
#include "effects/MuffSignalPath.h"
#include "core/ParamUtils.h"
#include "effects/NodeHelpers.h"

namespace zbd
{
namespace
{
const juce::NormalisableRange<float> harmonicsRange (500.0f, 22000.0f, 0.0f, kvb::ParamUtils::centreSkew (500.0f, 22000.0f, 1200.0f));
const juce::NormalisableRange<float> sustainRange (0.4f, 2.0f, 0.0f, kvb::ParamUtils::centreSkew (0.4f, 2.0f, 1.0f));
const juce::NormalisableRange<float> levelRange (-60.0f, 0.0f, 0.0f, kvb::ParamUtils::centreSkew (-60.0f, 0.0f, -9.0f));

juce::dsp::AudioBlock<float> blockOf (float* const* channels, int numChannels, int numSamples) noexcept
{
    return { channels, static_cast<size_t> (numChannels), static_cast<size_t> (numSamples) };
}
} // namespace

MuffSignalPath::MuffSignalPath (kvb::FloatParameter& sustainParam, kvb::FloatParameter& harmonicsParam,
                                kvb::FloatParameter& levelParam)
    : sustain (sustainParam), harmonics (harmonicsParam), level (levelParam)
{
}

float MuffSignalPath::cutoffForHarmonics (float position) noexcept { return harmonicsRange.convertFrom0to1 (position); }
float MuffSignalPath::gainForSustain (float position) noexcept { return sustainRange.convertFrom0to1 (position); }
float MuffSignalPath::dbForLevel (float position) noexcept { return levelRange.convertFrom0to1 (position); }

float MuffSignalPath::outputGainForLevel (float position) noexcept
{
    auto db = dbForLevel (position);
    // The strict comparison makes the bottom of the range truly silent, where the makeup would
    // otherwise leave about -47 dB. At -9 dB the result is 0.355 * 4.467, about 1.58.
    return db > -60.0f ? std::pow (10.0f, db / 20.0f) * outputMakeup : 0.0f;
}

float MuffSignalPath::cutoffTarget() const noexcept
{
    // At 48000 Hz the cap is 21600 Hz, so the top of the "harmonics" range stops there.
    return juce::jmin (cutoffForHarmonics (harmonics.getModulatedValue()), maxCutoffShare * sampleRate);
}

void MuffSignalPath::prepare (double newSampleRate, float polarity) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);

    // 960 steps at 48000 Hz; for rates below 50 Hz this is 0 and setTarget() jumps instead.
    cutoff.steps = static_cast<int> (std::floor (0.02 * newSampleRate));
    cutoff.jumpTo (cutoffTarget());

    for (int ch = 0; ch < 2; ++ch)
    {
        preFilters[ch].setLowPass (cutoff.current, sampleRate);
        preFilters[ch].reset();
        highPasses[ch].setHighPass16Hz (sampleRate);
        highPasses[ch].reset();
    }

    const juce::dsp::ProcessSpec spec { newSampleRate, 1, 2 };

    for (auto* gain : { &sustainGain, &outputGain })
    {
        gain->setRampDurationSeconds (0.02);
        gain->prepare (spec);
    }

    sustainGain.setGainLinear (gainForSustain (sustain.getModulatedValue()));
    // Ends the ramp that setGainLinear() may just have started, so the first block begins at the
    // right gain.
    sustainGain.reset();
    outputGain.setGainLinear (outputGainForLevel (level.getModulatedValue()) * polarity);
    outputGain.reset();
}

void MuffSignalPath::jumpToParameters (float polarity) noexcept
{
    cutoff.jumpTo (cutoffTarget());
    for (auto& filter : preFilters)
        filter.setLowPass (cutoff.current, sampleRate);

    sustainGain.setGainLinear (gainForSustain (sustain.getModulatedValue()));
    sustainGain.reset();
    outputGain.setGainLinear (outputGainForLevel (level.getModulatedValue()) * polarity);
    outputGain.reset();
}

void MuffSignalPath::processFront (float* const* channels, int numChannels, int numSamples) noexcept
{
    cutoff.setTarget (cutoffTarget());

    if (! cutoff.isMoving())
    {
        // Designing again in each block also brings filters put in by setFilters() to the present
        // cutoff.
        for (int ch = 0; ch < numChannels; ++ch)
            preFilters[ch].setLowPass (cutoff.current, sampleRate);
        kvb::FirstOrderFilter::process (preFilters, channels, numChannels, numSamples);
    }
    else
    {
        // If the ramp ends inside the block, next() keeps returning the target for the remaining
        // samples.
        for (int i = 0; i < numSamples; ++i)
        {
            preFilters[0].setLowPass (cutoff.next(), sampleRate);
            channels[0][i] = preFilters[0].processSample (channels[0][i]);

            if (numChannels > 1)
            {
                // Both channels share one cutoff, so the second copies the design; calling next()
                // again would run the ramp twice as fast.
                preFilters[1].copyDesignFrom (preFilters[0]);
                channels[1][i] = preFilters[1].processSample (channels[1][i]);
            }
        }
    }

    auto block = blockOf (channels, numChannels, numSamples);
    sustainGain.setGainLinear (gainForSustain (sustain.getModulatedValue()));
    NodeHelpers::applyGain (sustainGain, block);
}

void MuffSignalPath::processBack (float* const* channels, int numChannels, int numSamples, float polarity) noexcept
{
    kvb::FirstOrderFilter::process (highPasses, channels, numChannels, numSamples);

    auto block = blockOf (channels, numChannels, numSamples);
    // A flipped polarity is a new target too, so the gain ramps through zero instead of jumping.
    outputGain.setGainLinear (outputGainForLevel (level.getModulatedValue()) * polarity);
    NodeHelpers::applyGain (outputGain, block);
}

void MuffSignalPath::settle (float clipperOutputAtRest) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        preFilters[ch].reset();
        // From a cleared history the steady clipper output would look like a step and cause a
        // thump.
        highPasses[ch].setHistory (clipperOutputAtRest, 0.0);
    }
}

void MuffSignalPath::resetIfNotFinite() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        preFilters[ch].resetIfNotFinite();
        highPasses[ch].resetIfNotFinite();
    }
}

//==============================================================================
void MuffSignalPath::MultiplicativeRamp::jumpTo (float value) noexcept
{
    current = target = value;
    stepsLeft = 0;
}

void MuffSignalPath::MultiplicativeRamp::setTarget (float value) noexcept
{
    // processFront() calls this for each block, and an unchanged target must not restart a running
    // ramp.
    if (value == target)
        return;

    target = value;

    if (steps <= 0)
    {
        jumpTo (value);
        return;
    }

    stepsLeft = steps;
    // The steps-th root of target / current: 500 to 2000 Hz in 960 steps gives about 1.00145.
    // Neither value may be 0.
    factor = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / static_cast<float> (steps));
}

float MuffSignalPath::MultiplicativeRamp::next() noexcept
{
    if (stepsLeft > 0)
    {
        --stepsLeft;
        // The last step takes the target itself, so rounding errors of the repeated products do
        // not remain.
        current = stepsLeft == 0 ? target : current * factor;
    }

    return current;
}
} // namespace zbd
