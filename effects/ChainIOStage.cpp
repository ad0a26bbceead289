/*
 * Carries a host block into the effect graph and back. processInput fills a two-channel stage
 * buffer, applies the input level, hands the mixer a dry copy and upsamples; processOutput puts
 * the graph's result into that upsampled block, downsamples, mixes and applies the output level.
 * The two calls share the stage buffer, the upsampled block and the mixer, so they must run as a
 * pair, after prepare and with no oversampler switch between them.
 */
#include "effects/ChainIOStage.h"
#include "core/ParamIds.h"
#include "core/ParamUtils.h"
#include "effects/NodeHelpers.h"

namespace zbd
{
namespace
{
    constexpr double gainRampSeconds = 0.1;
    constexpr int stageChannels = 2;
}

void ChainIOStage::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    using namespace cmn::ParamIds;
    layout.add (std::make_unique<kvb::BoolParameter> (juce::ParameterID { bypass, 100 }, "Bypass", false));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { inMode, 100 }, "Mode",
                                                              juce::StringArray { "Stereo", "Left", "Right", "Mono" }, 0));
    layout.add (std::make_unique<kvb::VolumeFaderParameter> (juce::ParameterID { inLevel, 100 }, "In Gain", -96.0f, 6.0f, 0.0f));
    layout.add (std::make_unique<kvb::VolumeFaderParameter> (juce::ParameterID { outLevel, 100 }, "Out Gain", -96.0f, 6.0f, 0.0f));
    layout.add (std::make_unique<kvb::PercentParameter> (juce::ParameterID { dryWet, 100 }, "Dry/Wet Proportion", 1.0f));
    OversamplingControl::createParameters (layout, "os", { 0, 1, 2, 3, 4 }, { 0, 1 });
}

// The tree must already hold what createParameters adds, since later code uses these pointers
// without a null check. The report lambda reads the latency when it runs, so it needs this object
// alive.
ChainIOStage::ChainIOStage (juce::AudioProcessorValueTreeState& mainTree, LatencyCallback callback)
    : latencyCallback (std::move (callback)),
      oversampling (mainTree, "os"),
      latencyReports (0, [this] { latencyCallback (oversampling.getLatencySamples()); })
{
    inModeValue = mainTree.getRawParameterValue (cmn::ParamIds::inMode);
    bypassParam = mainTree.getParameter (cmn::ParamIds::bypass);
    inLevelParam = dynamic_cast<kvb::FloatParameter*> (mainTree.getParameter (cmn::ParamIds::inLevel));
    outLevelParam = dynamic_cast<kvb::FloatParameter*> (mainTree.getParameter (cmn::ParamIds::outLevel));
    dryWetParam = dynamic_cast<kvb::FloatParameter*> (mainTree.getParameter (cmn::ParamIds::dryWet));
    jassert (inModeValue != nullptr && bypassParam != nullptr && inLevelParam != nullptr && outLevelParam != nullptr && dryWetParam != nullptr);

    inputGain.setRampDurationSeconds (gainRampSeconds);
    outputGain.setRampDurationSeconds (gainRampSeconds);
}

ChainIOStage::~ChainIOStage()
{
    cancelLatencyReports();
}

void ChainIOStage::cancelLatencyReports()
{
    latencyReports.cancel();
}

float ChainIOStage::gainForFader (const kvb::FloatParameter& fader) noexcept
{
    // A fader of another type falls back to the -96 to 6 dB range that createParameters gives both
    // levels. Modulation can push the position past its ends, hence the clamp.
    const auto* volume = dynamic_cast<const kvb::VolumeFaderParameter*> (&fader);
    const auto minDb = volume != nullptr ? volume->minDb : -96.0f;
    const auto maxDb = volume != nullptr ? volume->maxDb : 6.0f;
    return kvb::VolumeFaderParameter::gainForPosition (juce::jlimit (0.0f, 1.0f, fader.getModulatedValue()), minDb, maxDb);
}

bool ChainIOStage::isBypassed() const noexcept
{
    return bypassParam->getValue() > 0.5f;
}

//==============================================================================
void ChainIOStage::prepare (double sampleRate, int blockSize)
{
    oversampling.prepare (sampleRate, blockSize);

    // Gains are set before their prepare, which resets each ramp to its target; the first block
    // then starts at the fader's level instead of sliding to it over 0.1 s.
    inputGain.setGainLinear (gainForFader (*inLevelParam));
    outputGain.setGainLinear (gainForFader (*outLevelParam));
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) stageChannels };
    inputGain.prepare (spec);
    outputGain.prepare (spec);

    maxBlockSize = blockSize;
    stageBuffer.setSize (stageChannels, blockSize);
    stageBuffer.clear();
    mixer.setTargetMix (dryWetParam->getModulatedValue());
    mixer.prepare (sampleRate, blockSize, stageChannels);

    latencyCallback (oversampling.getLatencySamples());
    prepared = true;
}

void ChainIOStage::reportLatency()
{
    // Only flags, whichever thread runs the block: the report may start a thread and take locks.
    // It runs on the message thread and reads the latency current at that moment.
    latencyReports.requestFromBlock();
}

void ChainIOStage::applyInputMode (const juce::AudioBuffer<float>& host) noexcept
{
    const auto n = host.getNumSamples();
    const auto hostChannels = host.getNumChannels();
    // The last argument reuses the existing storage, so no allocation happens while n stays within
    // the prepared block size.
    stageBuffer.setSize (stageChannels, n, false, false, true);

    if (hostChannels == 0)
    {
        stageBuffer.clear();
        return;
    }

    const auto mode = juce::roundToInt (inModeValue->load (std::memory_order_relaxed));
    if (mode == 0)
    {
        stageBuffer.copyFrom (0, 0, host, 0, 0, n);
        // The remainder picks channel 1 when the host has two channels and channel 0 when it has
        // one, so a mono host feeds both sides.
        stageBuffer.copyFrom (1, 0, host, 1 % hostChannels, 0, n);
        return;
    }

    // Mono mode adds into the buffer and needs it empty; a mode value outside 0 to 3 leaves
    // silence.
    stageBuffer.clear();
    if (mode == 3)
    {
        for (int ch = 0; ch < hostChannels; ++ch)
            stageBuffer.addFrom (0, 0, host, ch, 0, n);
        // Averages instead of summing: samples of 0.5 and 0.3 on two channels give 0.4, so
        // identical channels keep their level.
        stageBuffer.applyGain (1.0f / (float) hostChannels);
    }
    else if (mode == 1)
    {
        stageBuffer.copyFrom (0, 0, host, 0, 0, n);
    }
    else if (mode == 2)
    {
        stageBuffer.copyFrom (0, 0, host, 1 % hostChannels, 0, n);
    }
    stageBuffer.copyFrom (1, 0, stageBuffer, 0, 0, n);
}

bool ChainIOStage::switchOversampler()
{
    if (! oversampling.update())
        return false;
    reportLatency();
    return true;
}

juce::dsp::AudioBlock<float> ChainIOStage::processInput (const juce::AudioBuffer<float>& host, const InputCallback& inputCallback)
{
    jassert (host.getNumSamples() <= maxBlockSize || ! prepared);
    applyInputMode (host);

    inputGain.setGainLinear (gainForFader (*inLevelParam));
    juce::dsp::AudioBlock<float> stageBlock (stageBuffer);
    NodeHelpers::applyGain (inputGain, stageBlock);

    if (inputCallback)
        inputCallback (stageBuffer);

    // The dry copy is taken after the input level and the callback, so both the dry and the wet
    // part carry the input gain.
    mixer.setTargetMix (dryWetParam->getModulatedValue());
    mixer.pushDry (stageBuffer);

    auto* os = oversampling.getCurrent();
    // Without an oversampler the block is empty, and the channel check in the return passes it on
    // without asking for a subset of it.
    upsampled = os != nullptr ? os->processSamplesUp (stageBlock) : juce::dsp::AudioBlock<float>();

    // A mono bus in "Stereo" mode gives two equal channels: the graph runs one, as in the other modes.
    const bool stereo = juce::roundToInt (inModeValue->load (std::memory_order_relaxed)) == 0 && host.getNumChannels() > 1;
    // Only the returned view is narrowed to one channel. The member keeps every upsampled channel,
    // and processOutput fills them all again.
    return stereo || upsampled.getNumChannels() == 0 ? upsampled : upsampled.getSubsetChannelBlock (0, 1);
}

void ChainIOStage::processOutput (const juce::AudioBuffer<float>& result, juce::AudioBuffer<float>& host)
{
    const auto resultChannels = juce::jmax (1, result.getNumChannels());

    if (result.getNumChannels() > 0)
    {
        // A one-channel result is copied to both upsampled channels through the remainder. If the
        // graph returns no channels, this is skipped and the upsampled block goes down as it
        // stands.
        for (size_t c = 0; c < juce::jmin ((size_t) stageChannels, upsampled.getNumChannels()); ++c)
        {
            const auto len = juce::jmin ((int) upsampled.getNumSamples(), result.getNumSamples());
            juce::FloatVectorOperations::copy (upsampled.getChannelPointer (c),
                                               result.getReadPointer ((int) c % resultChannels), len);
        }
    }

    juce::dsp::AudioBlock<float> stageBlock (stageBuffer);
    if (auto* os = oversampling.getCurrent())
        os->processSamplesDown (stageBlock);

    // The wet signal arrives late by the oversampler's latency; passing that figure lets the mixer
    // line the dry copy up with it. The output level comes afterwards and scales both.
    mixer.mix (stageBuffer, oversampling.getLatencySamples());

    outputGain.setGainLinear (gainForFader (*outLevelParam));
    NodeHelpers::applyGain (outputGain, stageBlock);

    const auto n = juce::jmin (host.getNumSamples(), stageBuffer.getNumSamples());
    for (int j = 0; j < host.getNumChannels(); ++j)
    {
        if (stageBuffer.hasBeenCleared())
            host.clear (j, 0, n);
        else
            host.copyFrom (j, 0, stageBuffer, j % resultChannels, 0, n);
    }
}

// Setting a gain only starts a ramp; the reset that follows ends it at the new target. The order
// matters, as a reset made first would settle on the old one.
void ChainIOStage::jumpToParameters() noexcept
{
    inputGain.setGainLinear (gainForFader (*inLevelParam));
    inputGain.reset();
    outputGain.setGainLinear (gainForFader (*outLevelParam));
    outputGain.reset();
    mixer.setTargetMix (dryWetParam->getModulatedValue());
    mixer.snapToTarget();
}

// Unlike jumpToParameters, this does not read the parameters: the gains settle on the targets they
// were last given.
void ChainIOStage::reset() noexcept
{
    oversampling.resetAll();
    inputGain.reset();
    outputGain.reset();
    stageBuffer.clear();
    mixer.reset();
}
} // namespace zbd
