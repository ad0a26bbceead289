#pragma once

#include "ui/editor/FftImpl.h"

#include <juce_dsp/juce_dsp.h>

namespace cmn
{
/** The real-FFT engine behind FftImpl: keeps the input and output layout of Ooura's real FFT
    routines (re and im per bin, the Nyquist value in re[size / 2]) over the framework's transform. */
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
