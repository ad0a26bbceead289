#pragma once

#include "effects/EffectBase.h"

namespace zbd
{
/** The graph's fixed entry node: one Audio output, no processing of its own; the buffer it
    runs in is the graph's input. */
class InputProcessor : public EffectBase
{
public:
    static constexpr const char* uid = "33B2FF10-84EF-4858-93A2-84F33E90DE3C";

    explicit InputProcessor (juce::UndoManager* undoManager);

    int getCategory() const override { return EffectCategory::utility; }
    juce::String getUid() const override { return uid; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&) override {}
};
} // namespace zbd
