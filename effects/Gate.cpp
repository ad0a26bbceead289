/*
 * Silences a signal while its level is low: each piece of the buffer is mixed down to mono, the
 * core turns that into one gain per sample, and the channels are multiplied by it in place before
 * a ramped makeup gain. The side chain, the core and the makeup ramp all rely on the set-up made
 * by prepare, which has to run before process and again after release.
 */
#include "effects/Gate.h"
#include "core/ParamUtils.h"
#include "effects/NodeHelpers.h"

namespace zbd
{
using NodeHelpers::parameterOf;

juce::AudioProcessorValueTreeState::ParameterLayout Gate::createLayout()
{
    using namespace kvb::ParamUtils;

    // 10 ms (attack) and 100 ms (hold, release) sit at mid travel.
    const juce::NormalisableRange<float> attackRange (1.0f, 100.0f, 0.0f, centreSkew (1.0f, 100.0f, 10.0f));
    const juce::NormalisableRange<float> holdRange (10.0f, 1000.0f, 0.0f, centreSkew (10.0f, 1000.0f, 100.0f));

    ParameterList list;
    addGainDBParameter (list, { threshId, 0 }, {}, -60.0f, 0.0f, -35.0f, -1000.0f);
    addTimeMsParameter (list, { attackId, 0 }, {}, attackRange, 10.0f);
    addTimeMsParameter (list, { holdId, 0 }, {}, holdRange, 200.0f);
    // Release shares the hold range, 10 to 1000 ms, so changing that range moves both.
    addTimeMsParameter (list, { releaseId, 0 }, {}, holdRange, 400.0f);
    addGainDBParameter (list, { makeupId, 0 }, {}, -12.0f, 12.0f, 0.0f, -1000.0f);

    auto layout = createBaseLayout();
    layout.add (list.begin(), list.end());
    return layout;
}

// The base is built first, so the parameter tree exists when the references look up their ids; an
// id used here must also be added in createLayout.
Gate::Gate (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager),
      thresh (parameterOf<kvb::FloatParameter> (parameters, threshId)),
      attack (parameterOf<kvb::FloatParameter> (parameters, attackId)),
      hold (parameterOf<kvb::FloatParameter> (parameters, holdId)),
      releaseTime (parameterOf<kvb::FloatParameter> (parameters, releaseId)),
      makeup (parameterOf<kvb::FloatParameter> (parameters, makeupId))
{
}

void Gate::prepare (double sampleRate, int maxBlockSize)
{
    blockSize = maxBlockSize;
    // Keeps its storage when the block shrinks, so a later prepare on the audio thread does not allocate.
    sideChain.resize (static_cast<size_t> (juce::jmax (1, maxBlockSize)));
    core.prepare (sampleRate, maxBlockSize);

    makeupGain.setRampDurationSeconds (0.02);
    makeupGain.prepare ({ sampleRate, static_cast<juce::uint32> (juce::jmax (1, maxBlockSize)), 2 });
    // The reset comes after the gain is set because it jumps the ramp to its target; otherwise the
    // first block would glide to the makeup value over 20 ms.
    makeupGain.setGainDecibels (makeup.getModulatedValue());
    makeupGain.reset();
}

void Gate::release()
{
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<float>().swap (sideChain);
    core.release();
}

void Gate::process (juce::AudioBuffer<float>& buffer)
{
    NodeHelpers::forEachPiece (buffer, blockSize, [this] (float* const* channels, int numChannels, int numSamples)
                               { processPiece (channels, numChannels, numSamples); });
}

void Gate::processPiece (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto* side = sideChain.data();

    if (numChannels == 1)
    {
        std::copy (channels[0], channels[0] + numSamples, side);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            side[i] = (channels[0][i] + channels[1][i]) * 0.5f;
    }

    const auto releaseMs = releaseTime.getModulatedValue();
    const auto holdMs = hold.getModulatedValue();
    const auto attackMs = attack.getModulatedValue();
    const auto threshDb = thresh.getModulatedValue();
    const auto makeupDb = makeup.getModulatedValue();

    // The core compares linear levels, so a threshold of -20 dB goes in as 0.1.
    core.setParameters (std::pow (10.0f, threshDb / 20.0f), holdMs, attackMs, releaseMs);
    const auto* gain = core.process (side, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (channels[ch], gain, numSamples);

    // The block wraps the same channel pointers without copying. Makeup comes after detection, so
    // raising it does not open the gate.
    juce::dsp::AudioBlock<float> block (channels, static_cast<size_t> (numChannels), static_cast<size_t> (numSamples));
    makeupGain.setGainDecibels (makeupDb);
    NodeHelpers::applyGain (makeupGain, block);
}
} // namespace zbd
