#include "effects/BigMuffDrive.h"
#include "effects/NodeHelpers.h"

namespace zbd
{
using NodeHelpers::parameterOf;

juce::AudioProcessorValueTreeState::ParameterLayout BigMuffDrive::createLayout()
{
    auto layout = createBaseLayout();
    layout.add (std::make_unique<kvb::PercentParameter> (juce::ParameterID { sustainId, 0 }, juce::String(), 0.5f),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { harmonicsId, 0 }, juce::String(), 0.65f),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { smoothingId, 0 }, juce::String(), 0.0f, true),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { levelId, 0 }, juce::String(), 0.65f),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { numStagesId, 0 }, juce::String(),
                                                              juce::StringArray { "", "", "", "" }, 1),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { highQId, 0 }, juce::String(), false));
    return layout;
}

BigMuffDrive::BigMuffDrive (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager),
      nStages (NodeHelpers::rawValueOf (parameters, numStagesId)),
      highQ (NodeHelpers::rawValueOf (parameters, highQId)),
      smoothing (parameterOf<kvb::FloatParameter> (parameters, smoothingId)),
      path (parameterOf<kvb::FloatParameter> (parameters, sustainId),
            parameterOf<kvb::FloatParameter> (parameters, harmonicsId),
            parameterOf<kvb::FloatParameter> (parameters, levelId))
{
    for (size_t s = 0; s < stages.size(); ++s)
        stagePointers[s] = &stages[s];
}

float BigMuffDrive::capacitanceTermForSmoothing (float value, double rate) noexcept
{
    return (value * 2.0e-10f + 4.7e-10f) * 2.0f * static_cast<float> (rate);
}

int BigMuffDrive::stagesFromParameter() const noexcept
{
    return juce::jlimit (1, maxStages, static_cast<int> (nStages.load (std::memory_order_relaxed)) + 1);
}

void BigMuffDrive::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maxBlockSize;
    numStages = stagesFromParameter();

    path.prepare (sampleRate, polarity());

    smoothing.setMapping (capacitanceTermForSmoothing);
    smoothing.setRampTime (0.05);
    smoothing.prepare (sampleRate, maxBlockSize);

    for (auto& stage : stages)
        stage.prepare (sampleRate);

    // Sized here (keeping its storage when the block shrinks): a stage-count change warms up
    // again on the audio thread.
    warmUpBuffer.setSize (2, juce::jmax (0, maxBlockSize), false, false, true);
    runWarmUp();
}

void BigMuffDrive::runWarmUp() noexcept
{
    // Every stage starts at its resting point and the warm-up only confirms it: a rest that
    // the warm-up had to reach by charging the coupling networks takes longer than it lasts
    // at high rates, and the rest of the charging was played as a thump.
    MuffClipStage::Controls controls;
    controls.symmetric = true;
    controls.d = smoothing.getCurrentValue();
    const auto rest = static_cast<float> (MuffClipStage::restingOutput (controls));
    for (size_t s = 0; s < stages.size(); ++s)
        stages[s].settle (controls, s == 0 ? 0.0f : rest);
    path.settle (rest);

    NodeHelpers::warmUp (warmUpBuffer, blockSize, [this] (juce::AudioBuffer<float>& b) { runBlock (b); });
}

void BigMuffDrive::process (juce::AudioBuffer<float>& buffer)
{
    const auto stagesNow = stagesFromParameter();

    if (stagesNow != numStages)
    {
        numStages = stagesNow;
        runWarmUp();
    }

    runBlock (buffer);
}

void BigMuffDrive::runBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    NodeHelpers::forEachPiece (buffer, blockSize, [this] (float* const* channels, int numChannels, int numSamples)
                               { processPiece (channels, numChannels, numSamples); });
}

void BigMuffDrive::processPiece (float* const* channels, int numChannels, int numSamples) noexcept
{
    path.processFront (channels, numChannels, numSamples);
    smoothing.nextBlock (numSamples);

    MuffClipStage::Controls controls;
    controls.symmetric = true;
    controls.iterations = highQ.load (std::memory_order_relaxed) == 1.0f ? 8 : 4;
    controls.d = smoothing.getCurrentValue();
    controls.dPerSample = smoothing.isRamping() ? smoothing.getValues() : nullptr;

    MuffClipStage::processCascade (stagePointers.data(), numStages, channels, numChannels, numSamples, controls);
    path.processBack (channels, numChannels, numSamples, polarity());

    for (auto& stage : stages)
        stage.resetIfNotFinite();
    path.resetIfNotFinite();
}
} // namespace zbd
