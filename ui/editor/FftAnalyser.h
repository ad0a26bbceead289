#pragma once

#include "ui/editor/FftAverager.h"
#include "ui/editor/FftImpl.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

class FftAnalyserClient;

/** What an analyser works out; the bits combine. */
enum FftAnalyserModeBits : int
{
    fftModeSpectrum = 4,
    fftModePeakHold = 8,
    fftModeRmsLevel = 16,
    fftModePeakLevel = 32,
    fftModeDefault = fftModeSpectrum | fftModePeakHold
};

namespace cmn
{
/** Analyses an audio stream for display on a thread of its own: a magnitude spectrum
    (Hann-windowed frames with 50 % overlap, averaged over five frames, optional per-bin
    peak hold) and optionally a smoothed RMS or peak level in dB.

    The audio thread only copies samples into lock-free FIFOs and wakes nobody (the analyser
    thread polls, so the audio thread never touches an event's mutex); readers register an
    FftAnalyserClient and draw the averaged spectrum with createPath. Without input the
    thread analyses silence in its place after a timeout, so a display falls to its floor.
    The audio thread is the spectrum queue's only writer. */
template <typename SampleType>
class FftAnalyser : public juce::Thread,
                    public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FftAnalyser>;

    /** The thread is not started until prepare. */
    FftAnalyser();
    /** Stops the thread, waiting until it has ended. */
    ~FftAnalyser() override;

    /** Stops the thread, sizes everything for the rate (4096 points up to 48 kHz, else
        16384) and starts the thread again when the spectrum is on. The first frame after
        it is discarded. Buffers are sized for the mode set at this point. */
    void prepare (double sampleRate, int blockSize);

    /** Audio thread: queues the channels [firstChannel, firstChannel + numChannels) of the
        buffer; their sum feeds the spectrum. A block that does not fit is dropped.
        Takes no lock and allocates nothing. */
    void pushBuffer (const juce::AudioBuffer<SampleType>& buffer, int firstChannel, int numChannels);

    /** Builds the averaged spectrum as a curve within bounds, frequencies on a log scale from
        minFreq to maxFreq and levels from floorDb (bottom) to ceilingDb (top), with at most one
        point per pixel column; corners are rounded by smoothing when it is at least 1.
        Does nothing unless the spectrum is on. */
    void createPath (juce::Path& path, juce::Rectangle<float> bounds, float smoothing,
                     float minFreq, float maxFreq, float floorDb, float ceilingDb);

    /** The smoothed level in dB; -100 while no level mode is on. */
    float getLevel() const noexcept { return level.load(); }

    /** The number of registered clients. Kept in an atomic that changes only under the
        client lock, so the audio thread reads it without taking the lock. */
    int getNumClients() const noexcept { return numClients.load(); }

    /** FftAnalyserModeBits; 12 at construction. Set it before prepare. */
    void setMode (int newMode) noexcept { mode.store (newMode); }
    int getMode() const noexcept { return mode.load(); }

    /** Samples queued or collected towards the next frame; 0 once the last client has left. */
    int getNumPendingSamples() const;

    /** The transform size chosen by the last prepare. */
    int getFftSize() const noexcept { return fftSize; }

    void run() override;

private:
    friend class ::FftAnalyserClient;
    void addClient (FftAnalyserClient*);
    void removeClient (FftAnalyserClient*);

    bool pushSpectrum (const juce::AudioBuffer<SampleType>& buffer, int firstChannel, int numChannels);
    void pushLevel (const juce::AudioBuffer<SampleType>& buffer, int firstChannel, int numChannels);
    bool collectFrame();
    int getPollInterval() const;
    void analyseFrame();
    bool hasMode (int bits) const noexcept { return (mode.load() & bits) != 0; }

    static constexpr int levelWindowSize = 1024;
    static constexpr int maxLevelChannels = 8;

    bool skipNextFrame = true;
    std::atomic<int> mode { fftModeDefault };
    juce::CriticalSection fftDataLock;
    float sampleRate = 0.0f;
    FftImpl fft;
    juce::AudioBuffer<float> magnitudes;
    juce::AbstractFifo spectrumFifo { 9600 };
    juce::AudioBuffer<SampleType> spectrumStorage;
    juce::AudioBuffer<float> frame;      // the frame being analysed
    juce::AudioBuffer<float> frameInput; // the next frame as it is collected (analyser thread)
    int frameFilled = 0;
    mutable juce::CriticalSection readerLock;    // the queue's reading side: analyser thread and rewind
    int fftSize = 4096;
    FftAverager spectrumAverager;
    juce::AudioBuffer<float> peakHold;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;
    juce::AbstractFifo levelFifo { 9600 };
    juce::AudioBuffer<SampleType> levelStorage;
    juce::AudioBuffer<SampleType> levelWindow;
    double lastDataTime = 0.0;
    int silenceTimeoutMs = 100;
    std::atomic<float> level { -100.0f };
    FftAverager levelAverager;
    juce::Array<FftAnalyserClient*> clients;
    std::atomic<int> numClients { 0 };
    juce::CriticalSection clientLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FftAnalyser)
};

extern template class FftAnalyser<float>;
} // namespace cmn
