#pragma once

#include "effects/EffectBase.h"

namespace zbd
{
/** The graph's fixed exit node: one Audio input; it publishes the buffer it runs in as
    output buffer 0, where the graph's result lies. */
class OutputProcessor : public EffectBase
{
public:
    static constexpr const char* uid = "647C342B-348E-4BD1-830C-424DE2A9F6E3";

    explicit OutputProcessor (juce::UndoManager* undoManager);

    int getCategory() const override { return EffectCategory::utility; }
    juce::String getUid() const override { return uid; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>& buffer) override { setOutputBuffer (0, &buffer); }
    /** Switched off it still says where the (unchanged) result lies, so the graph never
        reads a buffer published in an earlier block. */
    void processBypassed (juce::AudioBuffer<float>& buffer) override { setOutputBuffer (0, &buffer); }
};
} // namespace zbd
