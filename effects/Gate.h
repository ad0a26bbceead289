#pragma once

#include <juce_dsp/juce_dsp.h>
#include "core/FloatParameter.h"
#include "effects/EffectBase.h"
#include "effects/GateCore.h"

namespace zbd
{
/** Noise gate with threshold, hold and makeup gain. It detects on a mono mix of its input
    and applies one gain curve to every channel. */
class Gate : public EffectBase
{
public:
    static constexpr const char* uid = "6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9";

    static constexpr const char* threshId = "thresh";
    static constexpr const char* attackId = "attack";
    static constexpr const char* holdId = "hold";
    static constexpr const char* releaseId = "release";
    static constexpr const char* makeupId = "makeup";

    explicit Gate (juce::UndoManager* undoManager);

    int getCategory() const override { return EffectCategory::gain; }
    juce::String getUid() const override { return uid; }

    void prepare (double sampleRate, int maxBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    /** Frees the side-chain and gain buffers. */
    void release() override;

    /** The state machine, for callers that trace it. */
    const GateCore& getCore() const noexcept { return core; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    void processPiece (float* const* channels, int numChannels, int numSamples) noexcept;

    kvb::FloatParameter& thresh;
    kvb::FloatParameter& attack;
    kvb::FloatParameter& hold;
    kvb::FloatParameter& releaseTime;
    kvb::FloatParameter& makeup;
    std::vector<float> sideChain;
    GateCore core;
    juce::dsp::Gain<float> makeupGain;
    int blockSize = 0;
};
} // namespace zbd
