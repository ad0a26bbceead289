#pragma once

#include "core/FloatParameter.h"
#include "effects/EffectBase.h"
#include "effects/KeptRests.h"
#include "effects/MuffClipStage.h"
#include "effects/MuffSignalPath.h"
#include "effects/SmoothedParamSource.h"
#include <array>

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

    /** The settled stage kept for the slot when it was kept for this rate and block size and
        holds for "clip1", "clip2", "smoothing" and "high_q" now (nothing else moves it), else
        the stage set to its resting point. */
    void restore (int slot, double sampleRate, int maxBlockSize) override;
    /** Prepares and settles a spare stage and keeps its state. */
    void captureRest (int slot, double sampleRate, int maxBlockSize) override;
    bool isRestStale (int slot, double sampleRate, int maxBlockSize) const override;
    /** Frees both circuits' warm-up and control buffers; the kept rests stay. */
    void release() override;

    /** Diode slope (1/V) of a "clip1" or "clip2" value: (clip + 1) / 0.02585. */
    static float slopeForClip (float clip, double sampleRate) noexcept;
    /** 2 C fs of the feedback capacitor for a "smoothing" value, C = 470 pF (1 + smoothing). */
    static float capacitanceTermForSmoothing (float smoothing, double sampleRate) noexcept;

    const MuffSignalPath& getSignalPath() const noexcept { return live.path; }

private:
    /** What a prepare sets and the blocks move on. The node plays one; a spare one settles
        off the audio thread for the kept rest states. */
    struct Circuit
    {
        explicit Circuit (MuffClipper& owner);

        SmoothedParamSource clip1, clip2, smoothing;
        MuffSignalPath path;
        MuffClipStage stage;
        double sampleRate = 48000.0;
        int blockSize = 0;
        juce::AudioBuffer<float> warmUpBuffer;
    };

    /** The parameter values a settled stage depends on. */
    struct RestKey
    {
        float clip1 = 0.0f, clip2 = 0.0f, smoothing = 0.0f, highQ = 0.0f;
        bool operator== (const RestKey& o) const noexcept
        {
            return clip1 == o.clip1 && clip2 == o.clip2 && smoothing == o.smoothing && highQ == o.highQ;
        }
        bool operator!= (const RestKey& o) const noexcept { return ! operator== (o); }
    };

    /** A circuit's state after its prepare and warm-up. */
    struct Rest
    {
        MuffClipStage stage;
        MuffSignalPath::Filters filters;
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    RestKey restKey() const noexcept;
    /** Everything a prepare does but the settling; allocates only when the sizes grow. */
    void setUp (Circuit& c, double sampleRate, int maxBlockSize);
    /** Sets the stage to its resting point. */
    void settle (Circuit& c) noexcept;
    void runBlock (Circuit& c, juce::AudioBuffer<float>& buffer) noexcept;
    void processPiece (Circuit& c, float* const* channels, int numChannels, int numSamples) noexcept;
    /** The clipping stage's controls at the smoothers' current values. */
    MuffClipStage::Controls currentControls (const Circuit& c) const noexcept;

    std::atomic<float>& highQ;
    Circuit live, spare;
    KeptRests<RestKey, Rest> rests;
};
} // namespace zbd
