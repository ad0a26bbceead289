#pragma once

#include <memory>
#include <vector>

namespace cmn
{
/** A real FFT of one size with its work arrays: forward transforms and magnitude spectra
    for the analysers. The transform itself is done by an exchangeable engine. */
class FftImpl
{
public:
    /** An FFT engine. Forward and inverse use the usual sign convention: a cosine at bin k
        gives re[k] = size / 2, a sine gives im[k] = -size / 2. */
    class FFTCalc
    {
    public:
        virtual ~FFTCalc() = default;
        /** Prepares for a power-of-two size of at least 2. */
        virtual void init (int size) = 0;
        /** size real values in; size / 2 + 1 bins out, im[0] and im[size / 2] are 0. */
        virtual void performForward (const float* input, float* re, float* im) = 0;
        /** size / 2 + 1 bins in; size values out, the input itself when scale is set,
            else size / 2 times the input. */
        virtual void performInverse (const float* re, const float* im, float* output, bool scale) = 0;
    };

    FftImpl();
    virtual ~FftImpl();

    /** Sets the transform size (a power of two of at least 2); any other size leaves the
        transform not ready, and then it produces nothing. */
    void init (int size);

    /** Transforms size real values into the work arrays. */
    void performForward (const float* input);

    /** Writes the magnitude of each of the getNumBins() bins of the input into output. */
    void getMagnitudes (const float* input, float* output);

    bool isReady() const noexcept { return ready; }
    int getSize() const noexcept { return size; }
    /** size / 2 + 1. */
    int getNumBins() const noexcept { return numBins; }
    /** The work arrays of the last forward transform (getNumBins() values used). */
    const float* getReal() const noexcept { return re.data(); }
    const float* getImag() const noexcept { return im.data(); }

private:
    std::unique_ptr<FFTCalc> calc;
    bool ready = false;
    int size = 0;
    int numBins = 0;
    std::vector<float> re, im;
};
} // namespace cmn
