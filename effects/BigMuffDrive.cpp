/*
 * Runs audio through a front section, a cascade of clipping stages and a back section, in pieces
 * no longer than the prepared block size. Two full circuits exist: one plays, the other works out
 * settled states without disturbing it. Those states are kept per slot with the sample rate, block
 * size and parameter values they belong to, so restore can copy one in and skip the silent
 * warm-up. The set-up must come before any warm-up or processing, as it sizes the buffer and sets
 * the rates.
 */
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

BigMuffDrive::Circuit::Circuit (BigMuffDrive& owner)
    : smoothing (parameterOf<kvb::FloatParameter> (owner.parameters, smoothingId)),
      path (parameterOf<kvb::FloatParameter> (owner.parameters, sustainId),
            parameterOf<kvb::FloatParameter> (owner.parameters, harmonicsId),
            parameterOf<kvb::FloatParameter> (owner.parameters, levelId))
{
    // These pointers aim into this circuit's own array. Copying stage contents, as restore does,
    // is fine; copying a whole Circuit would leave them aimed at the source.
    for (size_t s = 0; s < stages.size(); ++s)
        stagePointers[s] = &stages[s];
}

BigMuffDrive::BigMuffDrive (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager),
      nStages (NodeHelpers::rawValueOf (parameters, numStagesId)),
      highQ (NodeHelpers::rawValueOf (parameters, highQId)),
      live (*this),
      spare (*this)
{
}

float BigMuffDrive::capacitanceTermForSmoothing (float value, double rate) noexcept
{
    // At 48000 Hz, a value of 0 gives 4.7e-10 * 2 * 48000 = 4.512e-5, and 1 gives 6.432e-5.
    return (value * 2.0e-10f + 4.7e-10f) * 2.0f * static_cast<float> (rate);
}

int BigMuffDrive::stagesFromParameter() const noexcept
{
    // The choice counts from 0, so its default index 1 means 2 stages. The limit keeps the count
    // within the stage array.
    return juce::jlimit (1, maxStages, static_cast<int> (nStages.load (std::memory_order_relaxed)) + 1);
}

BigMuffDrive::RestKey BigMuffDrive::restKey() const noexcept
{
    // Takes the parameter's own value, not the ramped one, so a key does not change while a ramp
    // runs. Sustain, harmonics and level are not part of it.
    return { live.smoothing.getParameterValue(), highQ.load (std::memory_order_relaxed), nStages.load (std::memory_order_relaxed) };
}

void BigMuffDrive::setUp (Circuit& c, double newSampleRate, int maxBlockSize)
{
    c.sampleRate = newSampleRate;
    c.blockSize = maxBlockSize;
    // Recorded here so that the first process call sees no change of count and does not warm up
    // again.
    c.numStages = stagesFromParameter();

    c.path.prepare (c.sampleRate, polarity (c));

    c.smoothing.setMapping (capacitanceTermForSmoothing);
    c.smoothing.setRampTime (0.05);
    c.smoothing.prepare (c.sampleRate, maxBlockSize);

    for (auto& stage : c.stages)
        stage.prepare (c.sampleRate);

    // Sized here (keeping its storage when the block shrinks): a stage-count change warms up
    // again on the audio thread.
    c.warmUpBuffer.setSize (2, juce::jmax (0, maxBlockSize), false, false, true);
}

void BigMuffDrive::prepare (double newSampleRate, int maxBlockSize)
{
    setUp (live, newSampleRate, maxBlockSize);
    runWarmUp (live);
}

void BigMuffDrive::restore (int slot, double newSampleRate, int maxBlockSize)
{
    setUp (live, newSampleRate, maxBlockSize);

    const auto* rest = rests.find (slot, newSampleRate, maxBlockSize, restKey());
    if (rest == nullptr)
    {
        // Kept for other values or another set-up, which the message thread has yet to follow:
        // the resting point.
        runWarmUp (live, false);
        return;
    }

    // Only the settled stage and filter states are copied; rates, ramps and buffers come from the
    // set-up above.
    live.stages = rest->stages;
    live.path.setFilters (rest->filters);
}

void BigMuffDrive::captureRest (int slot, double newSampleRate, int maxBlockSize)
{
    // Taken before the set-up, so that a change at any point up to the comparison below is
    // noticed.
    const auto key = restKey();
    setUp (spare, newSampleRate, maxBlockSize);
    runWarmUp (spare);

    // A knob moved during the warm-up: the refresh that follows the move keeps the right state.
    if (restKey() != key || spare.smoothing.isRamping())
        return;

    rests.keep (slot, newSampleRate, maxBlockSize, key, { spare.stages, spare.path.getFilters() });
}

bool BigMuffDrive::isRestStale (int slot, double sampleRate, int maxBlockSize) const
{
    return rests.isStale (slot, sampleRate, maxBlockSize, restKey());
}

void BigMuffDrive::release()
{
    // Frees the buffers of both circuits; setUp must run again before either is used.
    for (auto* c : { &live, &spare })
    {
        c->warmUpBuffer = juce::AudioBuffer<float>();
        c->smoothing.release();
    }
}

void BigMuffDrive::runWarmUp (Circuit& c, bool onSilence) noexcept
{
    // Every stage starts at its resting point and the warm-up only confirms it: a rest that
    // the warm-up had to reach by charging the coupling networks takes longer than it lasts
    // at high rates, and the rest of the charging was played as a thump.
    MuffClipStage::Controls controls;
    controls.symmetric = true;
    controls.d = c.smoothing.getCurrentValue();
    const auto rest = static_cast<float> (MuffClipStage::restingOutput (controls));
    // The first stage has silence at its input, while each later one sees the resting output of
    // the stage before it. All stages are settled, even those beyond numStages, so raising the
    // count finds none in an old state.
    for (size_t s = 0; s < c.stages.size(); ++s)
        c.stages[s].settle (controls, s == 0 ? 0.0f : rest);
    c.path.settle (rest);

    if (onSilence)
        NodeHelpers::warmUp (c.warmUpBuffer, c.blockSize, [this, &c] (juce::AudioBuffer<float>& b) { runBlock (c, b); });
}

void BigMuffDrive::jumpToParameters() noexcept
{
    live.smoothing.jump();
    live.path.jumpToParameters (polarity (live));
}

void BigMuffDrive::process (juce::AudioBuffer<float>& buffer)
{
    const auto stagesNow = stagesFromParameter();

    // Going from 2 stages to 4 changes what feeds the back section, so the circuit is settled anew
    // before this buffer is played. Later buffers skip this until the count changes again.
    if (stagesNow != live.numStages)
    {
        live.numStages = stagesNow;
        runWarmUp (live);
    }

    runBlock (live, buffer);
}

void BigMuffDrive::runBlock (Circuit& c, juce::AudioBuffer<float>& buffer) noexcept
{
    // The smoother was prepared for blockSize samples, so a longer buffer has to be split.
    NodeHelpers::forEachPiece (buffer, c.blockSize, [this, &c] (float* const* channels, int numChannels, int numSamples)
                               { processPiece (c, channels, numChannels, numSamples); });
}

void BigMuffDrive::processPiece (Circuit& c, float* const* channels, int numChannels, int numSamples) noexcept
{
    c.path.processFront (channels, numChannels, numSamples);
    // The smoother moves on once per piece, before its values are read below; reading first would
    // use those of the previous piece.
    c.smoothing.nextBlock (numSamples);

    MuffClipStage::Controls controls;
    controls.symmetric = true;
    controls.iterations = highQ.load (std::memory_order_relaxed) == 1.0f ? 8 : 4;
    controls.d = c.smoothing.getCurrentValue();
    // Per-sample values are passed only during a ramp; otherwise null leaves the single value d to
    // serve the whole piece.
    controls.dPerSample = c.smoothing.isRamping() ? c.smoothing.getValues() : nullptr;

    MuffClipStage::processCascade (c.stagePointers.data(), c.numStages, channels, numChannels, numSamples, controls);
    c.path.processBack (channels, numChannels, numSamples, polarity (c));

    // Checked after each piece, so a NaN or infinity held in a stage is not carried into the next
    // one.
    for (auto& stage : c.stages)
        stage.resetIfNotFinite();
    c.path.resetIfNotFinite();
}
} // namespace zbd
