/*
 * Runs the JUCE FFT behind separate re and im arrays. Both directions work in the one buffer that
 * init sizes, so an object must not be used from two threads at once. Before init they return
 * without touching their outputs.
 */
#include "ui/editor/OouraFFT.h"

namespace cmn
{
OouraFFT::OouraFFT() = default;
OouraFFT::~OouraFFT() = default;

void OouraFFT::init (int newSize)
{
    jassert (newSize >= 2 && juce::isPowerOfTwo (newSize));
    if (newSize == size)
        return;

    size = newSize;
    // The FFT is built from the order, not the size: 1024 gives 10.
    fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 ((double) newSize)));
    data.assign ((size_t) (2 * newSize), 0.0f);
}

void OouraFFT::performForward (const float* input, float* re, float* im)
{
    if (fft == nullptr)
        return;

    std::copy (input, input + size, data.begin());
    std::fill (data.begin() + size, data.end(), 0.0f);
    fft->performRealOnlyForwardTransform (data.data(), true);

    // The bins run from 0 to size / 2 inclusive, so re and im need 5 places for size 8.
    const auto half = size / 2;
    for (int k = 0; k <= half; ++k)
    {
        re[k] = data[(size_t) (2 * k)];
        im[k] = data[(size_t) (2 * k + 1)];
    }
    im[0] = 0.0f;
    im[half] = 0.0f;
}

void OouraFFT::performInverse (const float* re, const float* im, float* output, bool scale)
{
    if (fft == nullptr)
        return;

    const auto half = size / 2;
    std::fill (data.begin(), data.end(), 0.0f);
    for (int k = 0; k <= half; ++k)
    {
        data[(size_t) (2 * k)] = re[k];
        data[(size_t) (2 * k + 1)] = (k == 0 || k == half) ? 0.0f : im[k]; // a real signal has none there
    }
    fft->performRealOnlyInverseTransform (data.data());

    // The framework's inverse already divides by size.
    const auto gain = scale ? 1.0f : (float) half;
    // Unscaled, a result of 0.5 at size 8 comes out as 2.
    for (int i = 0; i < size; ++i)
        output[i] = data[(size_t) i] * gain;
}
} // namespace cmn
