/*
 * Runs a clipping stage between the front and back halves of a signal path, piece by piece,
 * turning the clip and smoothing parameters into the slopes and capacitor term the stage's solver
 * takes. Two circuits read the same parameters but hold separate state: audio goes through one,
 * the other is warmed up to find the state at rest. That state is kept under slot, rate, block
 * size and settings, so a restore can copy it in instead of warming up. A circuit is set up first,
 * then settled or given a kept state, and only then run.
 */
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

MuffClipper::Circuit::Circuit (MuffClipper& owner)
    : clip1 (parameterOf<kvb::FloatParameter> (owner.parameters, clip1Id)),
      clip2 (parameterOf<kvb::FloatParameter> (owner.parameters, clip2Id)),
      smoothing (parameterOf<kvb::FloatParameter> (owner.parameters, smoothingId)),
      path (parameterOf<kvb::FloatParameter> (owner.parameters, sustainId),
            parameterOf<kvb::FloatParameter> (owner.parameters, harmonicsId),
            parameterOf<kvb::FloatParameter> (owner.parameters, levelId))
{
}

MuffClipper::MuffClipper (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager),
      highQ (NodeHelpers::rawValueOf (parameters, highQId)),
      live (*this),
      spare (*this)
{
}

// Clip 0 gives 1 / 0.02585, about 38.7 per volt, the slope of the stage's symmetric law; clip 1
// doubles it to about 77.4, so that half-wave clips at a lower voltage.
float MuffClipper::slopeForClip (float clip, double) noexcept
{
    return (clip + 1.0f) / MuffClipStage::thermalVoltage;
}

// This is the stage's d = 2 C fs, so it has to follow the rate: at value 0 and 48000 Hz it is
// 9.4e-10 * 48000 = 4.512e-5, and value 1 doubles it.
float MuffClipper::capacitanceTermForSmoothing (float value, double rate) noexcept
{
    return (value + 1.0f) * 9.4e-10f * static_cast<float> (rate);
}

// Holds the parameter values themselves, not their ramped ones. Sustain, harmonics and level are
// left out, so moving them does not change the key.
MuffClipper::RestKey MuffClipper::restKey() const noexcept
{
    return { live.clip1.getParameterValue(), live.clip2.getParameterValue(), live.smoothing.getParameterValue(),
             highQ.load (std::memory_order_relaxed) };
}

void MuffClipper::setUp (Circuit& c, double newSampleRate, int maxBlockSize)
{
    c.sampleRate = newSampleRate;
    c.blockSize = maxBlockSize;

    c.path.prepare (c.sampleRate, -1.0f);

    c.clip1.setMapping (slopeForClip);
    c.clip2.setMapping (slopeForClip);
    c.smoothing.setMapping (capacitanceTermForSmoothing);

    for (auto* source : { &c.clip1, &c.clip2, &c.smoothing })
    {
        source->setRampTime (0.05);
        source->prepare (c.sampleRate, maxBlockSize);
    }

    c.stage.prepare (c.sampleRate);

    // Keeps its storage when the block shrinks, so a later prepare on the audio thread does not allocate.
    c.warmUpBuffer.setSize (2, juce::jmax (0, maxBlockSize), false, false, true);
}

void MuffClipper::settle (Circuit& c) noexcept
{
    // From its resting point, as the drive's stages (see BigMuffDrive::runWarmUp).
    const auto controls = currentControls (c);
    // The stage's input rests at zero, but unequal slopes and the bias leave its output at a level
    // of its own, which the path is settled to next. Needs setUp first, since the controls come
    // from the prepared sources.
    c.stage.settle (controls, 0.0f);
    c.path.settle (static_cast<float> (MuffClipStage::restingOutput (controls)));
}

void MuffClipper::prepare (double newSampleRate, int maxBlockSize)
{
    setUp (live, newSampleRate, maxBlockSize);
    settle (live);
    NodeHelpers::warmUp (live.warmUpBuffer, maxBlockSize, [this] (juce::AudioBuffer<float>& b) { runBlock (live, b); });
}

void MuffClipper::restore (int slot, double newSampleRate, int maxBlockSize)
{
    setUp (live, newSampleRate, maxBlockSize);

    const auto* rest = rests.find (slot, newSampleRate, maxBlockSize, restKey());
    if (rest == nullptr)
    {
        // Kept for other values or another set-up, which the message thread has yet to follow:
        // the resting point.
        settle (live);
        return;
    }

    // Has to follow setUp, whose prepare clears the stage. The copy brings the stage's rate and
    // coupling design along with its histories.
    live.stage = rest->stage;
    live.path.setFilters (rest->filters);
}

void MuffClipper::captureRest (int slot, double newSampleRate, int maxBlockSize)
{
    // Taken before the warm-up to compare afterwards. A knob moved away and back leaves the key
    // equal, which is why the ramps are checked too.
    const auto key = restKey();
    setUp (spare, newSampleRate, maxBlockSize);
    settle (spare);
    NodeHelpers::warmUp (spare.warmUpBuffer, maxBlockSize, [this] (juce::AudioBuffer<float>& b) { runBlock (spare, b); });

    // A knob moved during the warm-up: the refresh that follows the move keeps the right state.
    if (restKey() != key || spare.clip1.isRamping() || spare.clip2.isRamping() || spare.smoothing.isRamping())
        return;

    rests.keep (slot, newSampleRate, maxBlockSize, key, { spare.stage, spare.path.getFilters() });
}

bool MuffClipper::isRestStale (int slot, double sampleRate, int maxBlockSize) const
{
    return rests.isStale (slot, sampleRate, maxBlockSize, restKey());
}

void MuffClipper::release()
{
    for (auto* c : { &live, &spare })
    {
        // A fresh buffer is assigned because setUp's setSize keeps the old storage when shrinking.
        c->warmUpBuffer = juce::AudioBuffer<float>();
        for (auto* source : { &c->clip1, &c->clip2, &c->smoothing })
            source->release();
    }
}

void MuffClipper::process (juce::AudioBuffer<float>& buffer)
{
    runBlock (live, buffer);
}

void MuffClipper::runBlock (Circuit& c, juce::AudioBuffer<float>& buffer) noexcept
{
    NodeHelpers::forEachPiece (buffer, c.blockSize, [this, &c] (float* const* channels, int numChannels, int numSamples)
                               { processPiece (c, channels, numChannels, numSamples); });
}

MuffClipStage::Controls MuffClipper::currentControls (const Circuit& c) const noexcept
{
    MuffClipStage::Controls controls;
    controls.symmetric = false;
    // A higher count costs proportionally more solver work for each sample.
    controls.iterations = highQ.load (std::memory_order_relaxed) >= 0.5f ? 8 : 4;
    controls.kp = c.clip1.getCurrentValue();
    controls.kn = c.clip2.getCurrentValue();
    controls.d = c.smoothing.getCurrentValue();
    return controls;
}

void MuffClipper::processPiece (Circuit& c, float* const* channels, int numChannels, int numSamples) noexcept
{
    c.path.processFront (channels, numChannels, numSamples);

    // The sources advance before the controls are read, so values and ramp states belong to this
    // piece.
    c.clip1.nextBlock (numSamples);
    c.clip2.nextBlock (numSamples);
    c.smoothing.nextBlock (numSamples);

    auto controls = currentControls (c);

    if (c.clip1.isRamping() || c.clip2.isRamping() || c.smoothing.isRamping())
    {
        // A source at rest stays null and the stage uses its constant: with only clip1 ramping, kp
        // comes from the array while kn and d stay fixed. One non-null array is enough to make the
        // stage rebuild its constants every sample.
        controls.kpPerSample = c.clip1.isRamping() ? c.clip1.getValues() : nullptr;
        controls.knPerSample = c.clip2.isRamping() ? c.clip2.getValues() : nullptr;
        controls.dPerSample = c.smoothing.isRamping() ? c.smoothing.getValues() : nullptr;
    }

    c.stage.process (channels, numChannels, numSamples, controls);
    c.path.processBack (channels, numChannels, numSamples, -1.0f);

    // Checked after each piece, so bad state does not carry into the next. The stage clears both
    // channels to zero, not to the resting point.
    c.stage.resetIfNotFinite();
    c.path.resetIfNotFinite();
}
} // namespace zbd
