#pragma once

#include "ui/editor/FftImpl.h"

#include <juce_dsp/juce_dsp.h>

namespace cmn
{
/** The real-FFT engine behind FftImpl, on the framework's FFT. */
class OouraFFT : public FftImpl::FFTCalc
{
public:
    OouraFFT();
    ~OouraFFT() override;

    void init (int size) override;
    void performForward (const float* input, float* re, float* im) override;
    void performInverse (const float* re, const float* im, float* output, bool scale) override;

private:
    int size = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> data; // 2 x size: the framework's real transform works in place on interleaved bins

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OouraFFT)
};
} // namespace cmn
