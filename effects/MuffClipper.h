#pragma once

#include "core/FloatParameter.h"
#include "effects/EffectBase.h"
#include "effects/MuffClipStage.h"
#include "effects/MuffSignalPath.h"
#include "effects/SmoothedParamSource.h"

namespace zbd
{
/** One fuzz clipping stage with separately shaped positive and negative diode curves
    ("clip1", "clip2"), between the shared pre-filter and sustain and the high-pass and level.
    Handles at most two channels. */
class MuffClipper : public EffectBase
{
public:
    static constexpr const char* uid = "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8";

    static constexpr const char* sustainId = "sustain";
    static constexpr const char* harmonicsId = "harmonics";
    static constexpr const char* smoothingId = "smoothing";
    static constexpr const char* clip1Id = "clip1";
    static constexpr const char* clip2Id = "clip2";
    static constexpr const char* levelId = "level";
    static constexpr const char* highQId = "high_q";

    explicit MuffClipper (juce::UndoManager* undoManager);

    int getCategory() const override { return EffectCategory::distortion; }
    juce::String getUid() const override { return uid; }

    /** Sets everything to the rate, then settles the stage on at least 10000 samples of silence. */
    void prepare (double sampleRate, int maxBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** Diode slope (1/V) of a "clip1" or "clip2" value: (clip + 1) / 0.02585. */
    static float slopeForClip (float clip, double sampleRate) noexcept;
    /** 2 C fs of the feedback capacitor for a "smoothing" value, C = 470 pF (1 + smoothing). */
    static float capacitanceTermForSmoothing (float smoothing, double sampleRate) noexcept;

    const MuffSignalPath& getSignalPath() const noexcept { return path; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    void processPiece (float* const* channels, int numChannels, int numSamples) noexcept;
    /** The clipping stage's controls at the smoothers' current values. */
    MuffClipStage::Controls currentControls() const noexcept;

    std::atomic<float>& highQ;
    SmoothedParamSource clip1, clip2, smoothing;
    MuffSignalPath path;
    MuffClipStage stage;
    double sampleRate = 48000.0;
    int blockSize = 0;
    juce::AudioBuffer<float> warmUpBuffer;
};
} // namespace zbd
