/*
 * Checks the transform size, hands the transform to an engine and turns its bins into magnitudes;
 * init must succeed before the other calls produce anything.
 */
#include "ui/editor/FftImpl.h"
#include "ui/editor/OouraFFT.h"

#include <cmath>

namespace cmn
{
FftImpl::FftImpl() : calc (std::make_unique<OouraFFT>()) {}

FftImpl::~FftImpl() = default;

void FftImpl::init (int newSize)
{
    ready = false;
    size = newSize;
    numBins = 0;

    // A power of two has one bit set: 8 & 7 is 0, while 12 & 11 is 8.
    const bool powerOfTwo = newSize >= 2 && (newSize & (newSize - 1)) == 0;
    if (! powerOfTwo)
        return;

    calc->init (newSize);
    numBins = newSize / 2 + 1;
    re.assign ((size_t) newSize, 0.0f);
    im.assign ((size_t) newSize, 0.0f);
    ready = true;
}

void FftImpl::performForward (const float* input)
{
    if (ready)
        calc->performForward (input, re.data(), im.data());
}

void FftImpl::getMagnitudes (const float* input, float* output)
{
    if (! ready)
        return;

    performForward (input);
    for (int k = 0; k < numBins; ++k)
        output[k] = std::sqrt (re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k]);
}
} // namespace cmn
