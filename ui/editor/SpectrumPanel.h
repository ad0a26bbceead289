#pragma once

#include "ui/editor/SpectrumComp.h"

namespace cmn
{
/** A panel that frames one spectrum display with its dB labels at the left and its frequency
    labels below. */
class SpectrumPanel : public juce::Component
{
public:
    explicit SpectrumPanel (RenderManager& renderManager);
    ~SpectrumPanel() override;

    SpectrumComp& getSpectrum() noexcept { return *spectrum; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<SpectrumComp> spectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};
} // namespace cmn
