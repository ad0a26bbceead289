#pragma once

#include <array>
#include "core/FloatParameter.h"
#include "effects/EffectBase.h"
#include "effects/MuffClipStage.h"
#include "effects/MuffSignalPath.h"
#include "effects/SmoothedParamSource.h"

namespace zbd
{
/** One to four identical symmetric fuzz clipping stages in cascade, between the shared
    pre-filter and sustain and the high-pass and level. Every stage inverts, so the output
    gain's sign makes the overall polarity follow the input. Handles at most two channels. */
class BigMuffDrive : public EffectBase
{
public:
    static constexpr const char* uid = "B3611F91-7CE6-484D-A065-B1A6A030CDF4";

    static constexpr const char* sustainId = "sustain";
    static constexpr const char* harmonicsId = "harmonics";
    static constexpr const char* smoothingId = "smoothing";
    static constexpr const char* levelId = "level";
    static constexpr const char* numStagesId = "n_stages";
    static constexpr const char* highQId = "high_q";

    static constexpr int maxStages = 4;

    explicit BigMuffDrive (juce::UndoManager* undoManager);

    int getCategory() const override { return EffectCategory::distortion; }
    juce::String getUid() const override { return uid; }

    /** Sets everything to the rate, then settles the stages on at least 10000 samples of silence. */
    void prepare (double sampleRate, int maxBlockSize) override;
    /** A change of "n_stages" settles the new cascade on silence again before the block. */
    void process (juce::AudioBuffer<float>& buffer) override;

    /** 2 C fs of the feedback capacitor for a "smoothing" value, C = 470 pF + 200 pF smoothing. */
    static float capacitanceTermForSmoothing (float smoothing, double sampleRate) noexcept;

    /** The number of stages in use. */
    int getNumStages() const noexcept { return numStages; }
    const MuffSignalPath& getSignalPath() const noexcept { return path; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    int stagesFromParameter() const noexcept;
    float polarity() const noexcept { return numStages % 2 == 0 ? 1.0f : -1.0f; }
    void runBlock (juce::AudioBuffer<float>& buffer) noexcept;
    void processPiece (float* const* channels, int numChannels, int numSamples) noexcept;
    void runWarmUp() noexcept;

    std::atomic<float>& nStages;
    std::atomic<float>& highQ;
    SmoothedParamSource smoothing;
    MuffSignalPath path;
    std::array<MuffClipStage, maxStages> stages;
    std::array<MuffClipStage*, maxStages> stagePointers;
    int numStages = 2;
    double sampleRate = 48000.0;
    int blockSize = 0;
    juce::AudioBuffer<float> warmUpBuffer;
};
} // namespace zbd
