#include "effects/MuffClipper.h"
#include "effects/NodeHelpers.h"

namespace zbd
{
using NodeHelpers::parameterOf;

juce::AudioProcessorValueTreeState::ParameterLayout MuffClipper::createLayout()
{
    auto layout = createBaseLayout();
    layout.add (std::make_unique<kvb::PercentParameter> (juce::ParameterID { sustainId, 0 }, juce::String(), 0.5f),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { harmonicsId, 0 }, juce::String(), 0.65f),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { smoothingId, 0 }, juce::String(), 0.0f, true),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { clip1Id, 0 }, juce::String(), 0.0f, true),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { clip2Id, 0 }, juce::String(), 0.0f, true),
                std::make_unique<kvb::PercentParameter> (juce::ParameterID { levelId, 0 }, juce::String(), 0.65f),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { highQId, 0 }, juce::String(), true));
    return layout;
}

MuffClipper::MuffClipper (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager),
      highQ (NodeHelpers::rawValueOf (parameters, highQId)),
      clip1 (parameterOf<kvb::FloatParameter> (parameters, clip1Id)),
      clip2 (parameterOf<kvb::FloatParameter> (parameters, clip2Id)),
      smoothing (parameterOf<kvb::FloatParameter> (parameters, smoothingId)),
      path (parameterOf<kvb::FloatParameter> (parameters, sustainId),
            parameterOf<kvb::FloatParameter> (parameters, harmonicsId),
            parameterOf<kvb::FloatParameter> (parameters, levelId))
{
}

float MuffClipper::slopeForClip (float clip, double) noexcept
{
    return (clip + 1.0f) / MuffClipStage::thermalVoltage;
}

float MuffClipper::capacitanceTermForSmoothing (float value, double rate) noexcept
{
    return (value + 1.0f) * 9.4e-10f * static_cast<float> (rate);
}

void MuffClipper::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maxBlockSize;

    path.prepare (sampleRate, -1.0f);

    clip1.setMapping (slopeForClip);
    clip2.setMapping (slopeForClip);
    smoothing.setMapping (capacitanceTermForSmoothing);

    for (auto* source : { &clip1, &clip2, &smoothing })
    {
        source->setRampTime (0.05);
        source->prepare (sampleRate, maxBlockSize);
    }

    stage.prepare (sampleRate);

    // From its resting point, as the drive's stages (see BigMuffDrive::runWarmUp).
    const auto controls = currentControls();
    stage.settle (controls, 0.0f);
    path.settle (static_cast<float> (MuffClipStage::restingOutput (controls)));

    // Keeps its storage when the block shrinks, so a later prepare on the audio thread does not allocate.
    warmUpBuffer.setSize (2, juce::jmax (0, maxBlockSize), false, false, true);
    NodeHelpers::warmUp (warmUpBuffer, maxBlockSize, [this] (juce::AudioBuffer<float>& b) { process (b); });
}

void MuffClipper::process (juce::AudioBuffer<float>& buffer)
{
    NodeHelpers::forEachPiece (buffer, blockSize, [this] (float* const* channels, int numChannels, int numSamples)
                               { processPiece (channels, numChannels, numSamples); });
}

MuffClipStage::Controls MuffClipper::currentControls() const noexcept
{
    MuffClipStage::Controls controls;
    controls.symmetric = false;
    controls.iterations = highQ.load (std::memory_order_relaxed) >= 0.5f ? 8 : 4;
    controls.kp = clip1.getCurrentValue();
    controls.kn = clip2.getCurrentValue();
    controls.d = smoothing.getCurrentValue();
    return controls;
}

void MuffClipper::processPiece (float* const* channels, int numChannels, int numSamples) noexcept
{
    path.processFront (channels, numChannels, numSamples);

    clip1.nextBlock (numSamples);
    clip2.nextBlock (numSamples);
    smoothing.nextBlock (numSamples);

    auto controls = currentControls();

    if (clip1.isRamping() || clip2.isRamping() || smoothing.isRamping())
    {
        controls.kpPerSample = clip1.isRamping() ? clip1.getValues() : nullptr;
        controls.knPerSample = clip2.isRamping() ? clip2.getValues() : nullptr;
        controls.dPerSample = smoothing.isRamping() ? smoothing.getValues() : nullptr;
    }

    stage.process (channels, numChannels, numSamples, controls);
    path.processBack (channels, numChannels, numSamples, -1.0f);

    stage.resetIfNotFinite();
    path.resetIfNotFinite();
}
} // namespace zbd
