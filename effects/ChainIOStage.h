#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include "core/DeferredAction.h"
#include "effects/DryWetMixer.h"
#include "effects/OversamplingControl.h"

namespace kvb
{
class FloatParameter;
}

namespace zbd
{
/** The input/output stage around the effect graph: bypass, input mode, levels,
    dry/wet and oversampling. It reports the oversampling latency to the processor. */
class ChainIOStage
{
public:
    /** Told the latency in base-rate samples, always on the message thread. */
    using LatencyCallback = std::function<void (int)>;
    /** Called with the stage buffer after input mode and input level; never allocates. */
    using InputCallback = juce::dsp::FixedSizeFunction<64, void (juce::AudioBuffer<float>&)>;

    /** Appends the processor's main parameters, in their fixed order. */
    static void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    /** Finds the main parameters in the processor's tree. */
    ChainIOStage (juce::AudioProcessorValueTreeState& mainTree, LatencyCallback latencyCallback);
    ~ChainIOStage();

    /** Drops a latency report that a block asked for and waits for one under way; none is made
        from then on. For the owner, before whatever the latency callback reaches goes. Any thread. */
    void cancelLatencyReports();

    /** Builds the oversamplers, sizes the buffers for blocks of at most blockSize samples
        and reports the latency at once (the host knows it when its prepare returns). */
    void prepare (double sampleRate, int blockSize);

    /** Input mode, input level, dry copy and upsampling of one host block (at most the
        prepared block size) with the oversampler in use. Returns the block the graph runs
        on: one channel unless the mode is "Stereo". */
    juce::dsp::AudioBlock<float> processInput (const juce::AudioBuffer<float>& host, const InputCallback& inputCallback);

    /** True when the settings name another oversampler than the one in use. */
    bool isOversamplerChangePending() const noexcept { return oversampling.isChangePending(); }
    /** Takes the oversampler the settings name into use (reset first) and asks for its
        latency to be reported on the message thread; true when it is another one than before.
        Audio thread, between blocks; on the message thread too, it only asks. */
    bool switchOversampler();

    /** Downsamples the graph's result, mixes it with the delayed dry copy, applies the
        output level and writes the host block. */
    void processOutput (const juce::AudioBuffer<float>& result, juce::AudioBuffer<float>& host);

    /** Gains and mix jump to what their parameters hold now, without a ramp. Audio thread, between blocks. */
    void jumpToParameters() noexcept;

    /** Clears every oversampler, the stage buffer and the dry delay; gains and mix jump to their targets. */
    void reset() noexcept;

    /** Factor of the oversampler in use (1 before the first prepare). */
    int getOversamplingFactor() const noexcept { return oversampling.getFactor(); }
    /** Latency of the oversampler in use, in base-rate samples. */
    int getLatencySamples() const noexcept { return oversampling.getLatencySamples(); }
    /** Largest factor any setting gives; nodes are sized for it. */
    int getMaxOversamplingFactor() const noexcept { return oversampling.getMaxFactor(); }
    bool isPrepared() const noexcept { return prepared; }

    /** True while "bypass" is on. */
    bool isBypassed() const noexcept;
    juce::AudioProcessorParameter* getBypassParameter() const noexcept { return bypassParam; }

    OversamplingControl& getOversampling() noexcept { return oversampling; }

    /** Gain of a level fader's position (modulation included): silent at the bottom. */
    static float gainForFader (const kvb::FloatParameter& fader) noexcept;

private:
    void applyInputMode (const juce::AudioBuffer<float>& host) noexcept;
    void reportLatency();

    LatencyCallback latencyCallback;
    OversamplingControl oversampling;
    std::atomic<float>* inModeValue = nullptr;
    juce::AudioBuffer<float> stageBuffer;
    juce::dsp::AudioBlock<float> upsampled;
    juce::AudioProcessorParameter* bypassParam = nullptr;
    kvb::FloatParameter* inLevelParam = nullptr;
    kvb::FloatParameter* outLevelParam = nullptr;
    juce::dsp::Gain<float> inputGain, outputGain;
    kvb::FloatParameter* dryWetParam = nullptr;
    DryWetMixer mixer;
    int maxBlockSize = 0; // the stage buffer shrinks to each block, its storage stays this long
    bool prepared = false;
    kvb::DeferredAction latencyReports; // reports the latency when the audio thread asks (requests only: no queue)

    JUCE_DECLARE_NON_COPYABLE (ChainIOStage)
};
} // namespace zbd
