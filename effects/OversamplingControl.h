#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include "platform/Signal.h"

namespace zbd
{
/** Owns the oversamplers of the input/output stage, one per mode and factor choice, all
    prepared in advance, and chooses the one in use from the live or the offline settings. */
class OversamplingControl
{
public:
    /** Choice text of a factor number (0 "Off" .. 4 "16x"); empty for any other number. */
    static juce::String factorText (int factorNumber);
    /** Choice text of a mode number (0 "Min. Phase", 1 "Linear Phase"); empty otherwise. */
    static juce::String modeText (int modeNumber);

    /** Appends the five oversampling parameters named from the prefix. */
    static void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  const juce::String& prefix,
                                  const juce::Array<int>& factorNumbers,
                                  const juce::Array<int>& modeNumbers);

    /** Finds the five parameters named from the prefix in the tree. */
    OversamplingControl (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    /** Looks the parameters up again (prefix + "_factor", "_mode", ...). */
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    /** Rebuilds every oversampler for blocks of at most blockSize base-rate samples and
        selects the one the settings name, without reporting a change. The half-band filters
        do not depend on the rate. */
    void prepare (double sampleRate, int blockSize);

    /** Selects the oversampler the settings name now; true when that is another one than
        before (the newly selected one is reset first, so no stale history is played). */
    bool update() noexcept;

    /** True when the settings name another oversampler than the one in use. */
    bool isChangePending() const noexcept { return computeIndex() != currentIndex.load (std::memory_order_relaxed); }

    /** Index the settings name: mode * number of factor choices + factor. */
    int computeIndex() const noexcept;

    /** The oversampler in use; null before the first prepare. */
    juce::dsp::Oversampling<float>* getCurrent() const noexcept;
    /** Factor of the oversampler in use; 1 before the first prepare. */
    int getFactor() const noexcept;
    /** Largest factor any choice gives. */
    int getMaxFactor() const noexcept { return maxFactor; }
    /** Latency of the oversampler in use in base-rate samples, truncated; 0 before prepare. */
    int getLatencySamples() const noexcept;


    /** Clears the history of every oversampler. */
    void resetAll() noexcept;

    /** Emitted on the preparing thread after every prepare. */
    kvb::Signal<> changed;

private:
    static int factorExponentForText (const juce::String&);
    void noteLatency() noexcept;

    juce::AudioParameterChoice* factor = nullptr;
    juce::AudioParameterChoice* mode = nullptr;
    juce::AudioParameterChoice* renderFactor = nullptr;
    juce::AudioParameterChoice* renderMode = nullptr;
    juce::AudioParameterBool* renderSame = nullptr;
    // Read by latency reports on the message thread while the audio thread switches.
    std::atomic<int> currentIndex { 0 };
    // The latency in use, kept apart from the oversamplers: a host may prepare (and rebuild
    // them) on its thread while a latency report reads this on the plug-in's message thread.
    std::atomic<int> latencySamples { 0 };
    int numFactorChoices = 1;
    int maxFactor = 1;
    juce::OwnedArray<juce::dsp::Oversampling<float>> oversamplers;
    juce::AudioProcessor* processor = nullptr;
    bool integerLatency = true;

    JUCE_DECLARE_NON_COPYABLE (OversamplingControl)
};
} // namespace zbd
