#include "ui/editor/FftAnalyser.h"
#include "ui/editor/FftAnalyserClient.h"

namespace cmn
{
namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** Copies n samples out of a ring buffer at the regions an AbstractFifo hands out. */
    void readRing (const float* ring, int start1, int size1, int start2, int size2, float* dest)
    {
        juce::FloatVectorOperations::copy (dest, ring + start1, size1);
        juce::FloatVectorOperations::copy (dest + size1, ring + start2, size2);
    }
}

template <typename SampleType>
FftAnalyser<SampleType>::FftAnalyser() : juce::Thread ("analyzer")
{
    static_assert (std::is_same_v<SampleType, float>, "the transform works on float");
    spectrumStorage.setSize (1, spectrumFifo.getTotalSize());
    spectrumStorage.clear();
}

template <typename SampleType>
FftAnalyser<SampleType>::~FftAnalyser()
{
    // However long it takes: past a timeout the framework kills the thread, which then unwinds
    // through locks of an object that is gone (a host deleting its plug-in on busy cores). The
    // thread leaves its loop as soon as it is woken.
    stopThread (-1);
}

template <typename SampleType>
void FftAnalyser<SampleType>::prepare (double newSampleRate, int blockSize)
{
    stopThread (-1); // never killed: see the destructor

    if (! (std::isfinite (newSampleRate) && newSampleRate >= 1.0))
        return; // nothing sensible to analyse; the thread stays stopped

    const auto newFftSize = newSampleRate <= 48000.0 ? (1 << 12) : (1 << 14);
    const auto capacity = (int) newSampleRate;
    blockSize = juce::jmax (1, blockSize);

    {
        // Readers may be drawing while the host prepares.
        const juce::ScopedLock sl (fftDataLock);
        fftSize = newFftSize;
        sampleRate = (float) newSampleRate;

        if (hasMode (fftModeSpectrum))
        {
            frame.setSize (1, fftSize);
            frameInput.setSize (1, fftSize);
            fft.init (fftSize);
            magnitudes.setSize (1, fftSize);
            magnitudes.clear();
            spectrumAverager.setSize (6, fftSize);
            if (hasMode (fftModePeakHold) && peakHold.getNumSamples() != fftSize)
            {
                peakHold.setSize (1, fftSize);
                peakHold.clear();
            }
            window = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) fftSize,
                                                                             juce::dsp::WindowingFunction<float>::hann, true);
        }
    }

    lastDataTime = nowMs();
    silenceTimeoutMs = juce::jmax (100, juce::roundToInt (blockSize * 1000.0 / newSampleRate));
    frameFilled = 0;

    level.store (-100.0f);
    levelAverager.setSize (3, 1);
    skipNextFrame = true;

    if (hasMode (fftModeRmsLevel | fftModePeakLevel))
    {
        // Sized here for the widest buffer expected, so the audio thread never allocates.
        levelFifo.setTotalSize (capacity);
        levelStorage.setSize (maxLevelChannels, capacity);
        levelWindow.setSize (maxLevelChannels, levelWindowSize);
    }

    if (hasMode (fftModeSpectrum))
    {
        spectrumStorage.setSize (1, capacity);
        spectrumStorage.clear();
        spectrumFifo.setTotalSize (capacity);
        startThread();
    }
}

template <typename SampleType>
void FftAnalyser<SampleType>::pushBuffer (const juce::AudioBuffer<SampleType>& buffer, int firstChannel, int numChannels)
{
    // Keep the range inside the buffer.
    const auto first = juce::jlimit (0, buffer.getNumChannels(), firstChannel);
    const auto count = juce::jlimit (0, buffer.getNumChannels() - first, numChannels);
    if (count == 0 || buffer.getNumSamples() == 0)
        return;

    if (hasMode (fftModeRmsLevel | fftModePeakLevel))
        pushLevel (buffer, first, count);
    if (hasMode (fftModeSpectrum))
        pushSpectrum (buffer, first, count);
}

template <typename SampleType>
bool FftAnalyser<SampleType>::pushSpectrum (const juce::AudioBuffer<SampleType>& buffer, int first, int count)
{
    const auto n = buffer.getNumSamples();
    if (spectrumFifo.getFreeSpace() <= n)
        return false;

    int start1, size1, start2, size2;
    spectrumFifo.prepareToWrite (n, start1, size1, start2, size2);
    auto* ring = spectrumStorage.getWritePointer (0);

    // A mono sum, not an average: the display reads the sum.
    const auto* src = buffer.getReadPointer (first);
    juce::FloatVectorOperations::copy (ring + start1, src, size1);
    juce::FloatVectorOperations::copy (ring + start2, src + size1, size2);
    for (int ch = first + 1; ch < first + count; ++ch)
    {
        src = buffer.getReadPointer (ch);
        juce::FloatVectorOperations::add (ring + start1, src, size1);
        juce::FloatVectorOperations::add (ring + start2, src + size1, size2);
    }

    // The reader is not woken from here: signalling its event takes a mutex. It polls instead.
    spectrumFifo.finishedWrite (size1 + size2);
    return true;
}

template <typename SampleType>
void FftAnalyser<SampleType>::pushLevel (const juce::AudioBuffer<SampleType>& buffer, int first, int count)
{
    const auto channels = juce::jmin (count, levelStorage.getNumChannels());
    if (channels == 0)
        return; // prepared without a level mode

    const auto n = buffer.getNumSamples();
    if (levelFifo.getFreeSpace() > n)
    {
        int start1, size1, start2, size2;
        levelFifo.prepareToWrite (n, start1, size1, start2, size2);
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* src = buffer.getReadPointer (first + ch);
            auto* ring = levelStorage.getWritePointer (ch);
            juce::FloatVectorOperations::copy (ring + start1, src, size1);
            juce::FloatVectorOperations::copy (ring + start2, src + size1, size2);
        }
        levelFifo.finishedWrite (size1 + size2);
    }

    const bool rms = hasMode (fftModeRmsLevel);
    while (levelFifo.getNumReady() >= levelWindowSize)
    {
        levelWindow.clear();
        int start1, size1, start2, size2;
        levelFifo.prepareToRead (levelWindowSize, start1, size1, start2, size2);
        for (int ch = 0; ch < channels; ++ch)
            readRing (levelStorage.getReadPointer (ch), start1, size1, start2, size2, levelWindow.getWritePointer (ch));
        levelFifo.finishedRead (size1 + size2);

        float largest = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* x = levelWindow.getReadPointer (ch);
            float value;
            if (rms)
            {
                double sum = 0.0;
                for (int i = 0; i < levelWindowSize; ++i)
                    sum += (double) x[i] * (double) x[i];
                value = (float) std::sqrt (sum / levelWindowSize);
            }
            else
            {
                value = juce::FloatVectorOperations::findMaximum (x, levelWindowSize);
                value = juce::jmax (value, -juce::FloatVectorOperations::findMinimum (x, levelWindowSize));
            }
            largest = juce::jmax (largest, value);
        }

        levelAverager.addFrame (&largest);
        const auto average = levelAverager.getAverage()[0];
        level.store (average > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (average)) : -100.0f);
    }
}

template <typename SampleType>
void FftAnalyser<SampleType>::run()
{
    while (! threadShouldExit())
    {
        if (collectFrame())
            analyseFrame();
        else
            wait (getPollInterval()); // a stop request wakes it at once
    }
}

template <typename SampleType>
int FftAnalyser<SampleType>::getPollInterval() const
{
    // About as long as the missing samples of the frame take to arrive, or until the silence
    // timeout ends, whichever comes first; at least 1 ms and at most 100 ms.
    const auto missing = juce::jmax (0, fftSize - getNumPendingSamples());
    const auto untilComplete = sampleRate > 0.0f ? missing * 1000.0 / sampleRate : 100.0;
    const auto untilSilence = silenceTimeoutMs - (nowMs() - lastDataTime);
    return juce::jlimit (1, 100, (int) std::ceil (juce::jmin (untilComplete, untilSilence)));
}

template <typename SampleType>
bool FftAnalyser<SampleType>::collectFrame()
{
    // Only this side reads the queue; the audio thread is its one writer. Missing input turns
    // into silence here, after the timeout, instead of being written into the queue.
    const juce::ScopedLock sl (readerLock);

    auto* x = frameInput.getWritePointer (0);
    const auto need = fftSize - frameFilled;
    const auto take = juce::jmin (need, spectrumFifo.getNumReady());
    if (take > 0)
    {
        int start1, size1, start2, size2;
        spectrumFifo.prepareToRead (take, start1, size1, start2, size2);
        readRing (spectrumStorage.getReadPointer (0), start1, size1, start2, size2, x + frameFilled);
        spectrumFifo.finishedRead (size1 + size2);
        frameFilled += size1 + size2;
        // Input counts from its arrival, not from the last complete frame: at a low rate or a
        // large transform a frame takes longer than the timeout to fill while input flows.
        lastDataTime = nowMs();
    }

    if (frameFilled < fftSize && nowMs() - lastDataTime > silenceTimeoutMs)
    {
        // Silence blocks back to back until the frame is complete.
        juce::FloatVectorOperations::clear (x + frameFilled, fftSize - frameFilled);
        frameFilled = fftSize;
    }

    if (frameFilled < fftSize)
        return false;

    // The frame to analyse; its second half starts the next one (50 % overlap).
    juce::FloatVectorOperations::copy (frame.getWritePointer (0), x, fftSize);
    juce::FloatVectorOperations::copy (x, x + fftSize / 2, fftSize - fftSize / 2);
    frameFilled = fftSize - fftSize / 2;
    return true;
}

template <typename SampleType>
int FftAnalyser<SampleType>::getNumPendingSamples() const
{
    const juce::ScopedLock sl (readerLock);
    return spectrumFifo.getNumReady() + frameFilled;
}

template <typename SampleType>
void FftAnalyser<SampleType>::analyseFrame()
{
    auto* x = frame.getWritePointer (0);

    if (skipNextFrame)
    {
        skipNextFrame = false;
    }
    else
    {
        if (hasMode (fftModeSpectrum))
        {
            window->multiplyWithWindowingTable (x, (size_t) fftSize);
            fft.getMagnitudes (x, magnitudes.getWritePointer (0));

            const juce::ScopedLock sl (fftDataLock);
            spectrumAverager.addFrame (magnitudes.getReadPointer (0));
            if (hasMode (fftModePeakHold) && peakHold.getNumSamples() == fftSize)
                juce::FloatVectorOperations::max (peakHold.getWritePointer (0), peakHold.getReadPointer (0),
                                                  spectrumAverager.getAverage(), fftSize);
        }

        if (mode.load() != 0)
        {
            const juce::ScopedLock sl (clientLock);
            for (auto* c : clients)
                c->newData.store (true);
        }
    }

    lastDataTime = nowMs();
}

template <typename SampleType>
void FftAnalyser<SampleType>::createPath (juce::Path& path, juce::Rectangle<float> bounds, float smoothing,
                                          float minFreq, float maxFreq, float floorDb, float ceilingDb)
{
    if (! hasMode (fftModeSpectrum))
        return;

    {
        const juce::ScopedLock sl (fftDataLock);
        path.clear();
        path.preallocateSpace (3 * (fftSize + 4));
        path.startNewSubPath (bounds.getBottomLeft());

        // A log axis needs a positive, rising range and the level scale a non-empty one.
        if (! (minFreq > 0.0f && maxFreq > minFreq && ceilingDb != floorDb)
            || spectrumAverager.getFrameLength() != fftSize)
            return;

        const auto* average = spectrumAverager.getAverage();
        const auto logRange = std::log (maxFreq / minFreq);
        bool first = true;
        float lastX = 0.0f;

        for (int i = 0; i < fftSize; ++i)
        {
            const auto f = (float) i * sampleRate / (float) fftSize;
            if (f < minFreq)
                continue;
            if (f > maxFreq)
                break;

            const auto x = f <= 0.01f ? 0.0f : (float) juce::roundToInt (bounds.getWidth() * std::log (f / minFreq) / logRange);
            if (! first && x < lastX + 1.0f)
                continue;

            const auto a = average[i];
            const auto db = a > 0.0f ? juce::jmax (20.0f * std::log10 (a), floorDb) : floorDb;
            const auto y = bounds.getBottom() + (bounds.getY() - bounds.getBottom()) * (db - floorDb) / (ceilingDb - floorDb);

            if (first)
                path.lineTo (bounds.getX(), y);
            path.lineTo (bounds.getX() + x, y);
            lastX = x;
            first = false;
        }
    }

    if (smoothing >= 1.0f)
        path = path.createPathWithRoundedCorners (smoothing);
}

template <typename SampleType>
void FftAnalyser<SampleType>::addClient (FftAnalyserClient* client)
{
    const juce::ScopedLock sl (clientLock);
    clients.addIfNotAlreadyThere (client);
    numClients.store (clients.size());
}

template <typename SampleType>
void FftAnalyser<SampleType>::removeClient (FftAnalyserClient* client)
{
    const juce::ScopedLock sl (clientLock);
    clients.removeFirstMatchingValue (client);
    numClients.store (clients.size());
    if (clients.isEmpty())
    {
        // Rewind on the reader's side: what is queued is dropped, not the writer's position moved.
        const juce::ScopedLock rl (readerLock);
        spectrumFifo.finishedRead (spectrumFifo.getNumReady());
        frameFilled = 0;
    }
}

template class FftAnalyser<float>;
} // namespace cmn
