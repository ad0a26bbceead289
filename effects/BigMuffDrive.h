#pragma once

#include <array>
#include "core/FloatParameter.h"
#include "effects/EffectBase.h"
#include "effects/KeptRests.h"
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
    void jumpToParameters() noexcept override;

    /** The settled cascade kept for the slot when it was kept for this rate and block size and
        holds for "smoothing", "high_q" and "n_stages" now (nothing else moves it), else the
        cascade set to its resting point. */
    void restore (int slot, double sampleRate, int maxBlockSize) override;
    /** Prepares and settles a spare cascade and keeps its state. */
    void captureRest (int slot, double sampleRate, int maxBlockSize) override;
    bool isRestStale (int slot, double sampleRate, int maxBlockSize) const override;
    /** Frees both circuits' warm-up and control buffers; the kept rests stay. */
    void release() override;

    /** 2 C fs of the feedback capacitor for a "smoothing" value, C = 470 pF + 200 pF smoothing. */
    static float capacitanceTermForSmoothing (float smoothing, double sampleRate) noexcept;

    /** The number of stages in use. */
    int getNumStages() const noexcept { return live.numStages; }
    const MuffSignalPath& getSignalPath() const noexcept { return live.path; }

private:
    /** What a prepare sets and the blocks move on. The node plays one; a spare one settles
        off the audio thread for the kept rest states. */
    struct Circuit
    {
        explicit Circuit (BigMuffDrive& owner);

        SmoothedParamSource smoothing;
        MuffSignalPath path;
        std::array<MuffClipStage, maxStages> stages;
        std::array<MuffClipStage*, maxStages> stagePointers;
        int numStages = 2;
        double sampleRate = 48000.0;
        int blockSize = 0;
        juce::AudioBuffer<float> warmUpBuffer;
    };

    /** The parameter values a settled cascade depends on. */
    struct RestKey
    {
        float smoothing = 0.0f, highQ = 0.0f, nStages = 0.0f;
        bool operator== (const RestKey& o) const noexcept { return smoothing == o.smoothing && highQ == o.highQ && nStages == o.nStages; }
        bool operator!= (const RestKey& o) const noexcept { return ! operator== (o); }
    };

    /** A circuit's state after its prepare and warm-up. */
    struct Rest
    {
        std::array<MuffClipStage, maxStages> stages;
        MuffSignalPath::Filters filters;
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    int stagesFromParameter() const noexcept;
    RestKey restKey() const noexcept;
    static float polarity (const Circuit& c) noexcept { return c.numStages % 2 == 0 ? 1.0f : -1.0f; }
    /** Everything a prepare does but the settling; allocates only when the sizes grow. */
    void setUp (Circuit& c, double sampleRate, int maxBlockSize);
    void runBlock (Circuit& c, juce::AudioBuffer<float>& buffer) noexcept;
    void processPiece (Circuit& c, float* const* channels, int numChannels, int numSamples) noexcept;
    /** Sets the cascade to its resting point and, unless told not to, confirms it on silence. */
    void runWarmUp (Circuit& c, bool onSilence = true) noexcept;

    std::atomic<float>& nStages;
    std::atomic<float>& highQ;
    Circuit live, spare;
    KeptRests<RestKey, Rest> rests;
};
} // namespace zbd
