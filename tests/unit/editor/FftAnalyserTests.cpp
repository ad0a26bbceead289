#include <gtest/gtest.h>
#include "ui/editor/FftAnalyserClient.h"
#include "ui/editor/OouraFFT.h"
#include "support/AudioThreadWatch.h"
#include "support/MessagePump.h"
#include <thread>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A sine that carries its phase from one block to the next. */
struct SineSource
{
    double frequency, sampleRate;
    float amplitude;
    double phase = 0.0;

    void fill (juce::AudioBuffer<float>& block)
    {
        const auto step = twoPi * frequency / sampleRate;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto v = amplitude * (float) std::sin (phase + step * i);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.setSample (ch, i, v);
        }
        phase = std::fmod (phase + step * block.getNumSamples(), twoPi);
    }
};

struct PathPoint
{
    float x, y;
    bool startsSubPath;
};

std::vector<PathPoint> pointsOf (const juce::Path& path)
{
    std::vector<PathPoint> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1, it.elementType == juce::Path::Iterator::startNewSubPath });
    return points;
}
} // namespace

TEST (OouraFFT, ForwardConventionsAndInverseRoundTrip)
{
    for (int size : { 64, 4096 })
    {
        cmn::OouraFFT fft;
        fft.init (size);
        const int k = size / 8;
        const auto half = (float) size / 2.0f;

        // A cosine lands in the real part, a sine in the imaginary part with a negative sign.
        std::vector<float> input ((size_t) size), re ((size_t) size), im ((size_t) size);
        for (int i = 0; i < size; ++i)
            input[(size_t) i] = (float) (std::cos (twoPi * k * i / size) + 0.5 * std::sin (twoPi * 3 * k * i / size) + 0.25);
        fft.performForward (input.data(), re.data(), im.data());

        EXPECT_NEAR (re[(size_t) k], half, 1e-3f * half) << size;
        EXPECT_NEAR (im[(size_t) (3 * k)], -0.5f * half, 1e-3f * half) << size;
        EXPECT_NEAR (re[0], 0.25f * (float) size, 1e-3f * half) << "DC, " << size;
        EXPECT_EQ (im[0], 0.0f);
        EXPECT_EQ (im[(size_t) size / 2], 0.0f);
        EXPECT_NEAR (re[(size_t) (k + 1)], 0.0f, 1e-3f * half) << size;

        std::vector<float> back ((size_t) size), unscaled ((size_t) size);
        fft.performInverse (re.data(), im.data(), back.data(), true);
        fft.performInverse (re.data(), im.data(), unscaled.data(), false);
        for (int i = 0; i < size; ++i)
        {
            ASSERT_NEAR (back[(size_t) i], input[(size_t) i], 1e-4f) << size << " at " << i;
            ASSERT_NEAR (unscaled[(size_t) i], input[(size_t) i] * half, 1e-4f * half) << size << " at " << i;
        }
    }
}

TEST (FftAnalyser, RegisteredReaderSeesTheSineInSpectrumAndLevel)
{
    struct Case { double rate; int channels; int mode; int bin; int fftSize; float levelDb; };
    const float amplitude = 0.5f;
    const float rmsDb = 20.0f * std::log10 (amplitude / std::sqrt (2.0f));
    const float peakDb = 20.0f * std::log10 (amplitude);
    const Case cases[] = {
        { 44100.0, 1, fftModeSpectrum | fftModeRmsLevel, 93, 4096, rmsDb },
        { 96000.0, 2, fftModeSpectrum | fftModeRmsLevel, 300, 16384, rmsDb },
        { 48000.0, 2, fftModeSpectrum | fftModePeakLevel, 150, 4096, peakDb },
    };

    // One analyser for every case: each prepare restarts a running thread.
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    FftAnalyserClient reader (*analyser);
    EXPECT_EQ (analyser->getNumClients(), 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels, mode " + juce::String (c.mode));
        analyser->setMode (c.mode);
        // Prepared for one-second blocks: the silence timeout follows the block length, so this
        // thread stalled on a busy machine is not taken for a host that stopped (silence has a
        // test of its own).
        analyser->prepare (c.rate, (int) c.rate);
        ASSERT_TRUE (analyser->isThreadRunning());
        ASSERT_EQ (analyser->getFftSize(), c.fftSize);
        EXPECT_EQ (analyser->getLevel(), -100.0f);

        const double binHz = c.rate / c.fftSize;
        SineSource sine { c.bin * binHz, c.rate, amplitude };
        juce::AudioBuffer<float> block (c.channels, 512);
        reader.takeNewData();

        // Keep feeding while reading, but never faster than the analyser reads: a full queue
        // drops blocks, and a dropped block breaks the sine.
        juce::Path path;
        const juce::Rectangle<int> bounds (0, 0, 20000, 1000);
        const float minHz = 20.0f, maxHz = (float) c.rate / 2.0f;
        int frames = 0;
        for (int i = 0; i < 20000 && frames < 10; ++i)
        {
            if (analyser->getNumPendingSamples() + block.getNumSamples() <= 2 * c.fftSize)
            {
                sine.fill (block);
                analyser->pushBuffer (block, 0, c.channels);
            }
            if (reader.takeNewData() && ++frames == 10)
            {
                ASSERT_TRUE (reader.createPath (path, bounds, 0.0f, minHz, maxHz, -100.0f, 0.0f));
            }
            juce::Thread::sleep (1);
        }
        ASSERT_EQ (frames, 10) << "the analyser thread did not keep up";

        // The curve starts at the bottom-left corner, rises along the left edge, then moves right.
        const auto points = pointsOf (path);
        ASSERT_GT (points.size(), 100u);
        EXPECT_TRUE (points[0].startsSubPath);
        EXPECT_EQ (points[0].x, 0.0f);
        EXPECT_EQ (points[0].y, 1000.0f);
        EXPECT_EQ (points[1].x, 0.0f);
        auto peak = points[1];
        for (size_t i = 2; i < points.size(); ++i)
        {
            ASSERT_GT (points[i].x, points[i - 1].x) << "point " << i;
            if (points[i].y < peak.y)
                peak = points[i];
        }

        // y runs from 0 dB at the top to -100 dB at the bottom; x is logarithmic in frequency.
        const auto peakHz = minHz * std::exp (peak.x / (float) bounds.getWidth() * std::log (maxHz / minHz));
        EXPECT_NEAR (peakHz, c.bin * binHz, 0.5 * binHz);
        // The channels are summed; a tone's bin holds half its amplitude.
        const auto expectedDb = 20.0f * std::log10 ((float) c.channels * amplitude / 2.0f);
        EXPECT_NEAR (-peak.y / 10.0f, expectedDb, 0.2f);

        EXPECT_NEAR (analyser->getLevel(), c.levelDb, 0.1f);
    }

    EXPECT_TRUE (analyser->stopThread (kztest::waitTimeoutMs)) << "had to be killed";
    EXPECT_FALSE (analyser->isThreadRunning());
}

TEST (FftAnalyser, InputThatTakesLongerThanTheTimeoutToFillAFrameIsNotPaddedWithSilence)
{
    // At 8 kHz half a frame is 256 ms of input, longer than the 100 ms silence timeout. Blocks
    // that keep coming every 5 ms are input all the same: no silence may go into the frames.
    constexpr double rate = 8000.0;
    constexpr int blockSize = 80, gapMs = 5, bin = 256;
    const float amplitude = 0.5f;

    // The silence timeout is a promise about gaps in the input, so an attempt in which this
    // thread was stalled for longer than that (a busy machine) proves nothing and is repeated.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
        FftAnalyserClient reader (*analyser);
        analyser->setMode (fftModeSpectrum);
        analyser->prepare (rate, blockSize);
        ASSERT_EQ (analyser->getFftSize(), 4096);

        SineSource sine { bin * rate / 4096.0, rate, amplitude };
        juce::AudioBuffer<float> block (1, blockSize);
        double longestGapMs = 0.0, lastPush = juce::Time::getMillisecondCounterHiRes();
        int frames = 0;
        for (int i = 0; i < 2000 && frames < 6; ++i) // the first frame is discarded, five fill the average
        {
            sine.fill (block);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            longestGapMs = juce::jmax (longestGapMs, now - lastPush);
            lastPush = now;
            analyser->pushBuffer (block, 0, 1);
            if (reader.takeNewData())
                ++frames;
            juce::Thread::sleep (gapMs);
        }
        analyser->stopThread (kztest::waitTimeoutMs);
        ASSERT_EQ (frames, 6) << "the analyser thread did not keep up";

        if (longestGapMs >= 90.0)
            continue;

        juce::Path path;
        ASSERT_TRUE (reader.createPath (path, { 0, 0, 4000, 1000 }, 0.0f, 20.0f, 4000.0f, -100.0f, 0.0f));
        float top = 1000.0f;
        for (const auto& p : pointsOf (path))
            top = juce::jmin (top, p.y);
        EXPECT_NEAR (-top / 10.0f, 20.0f * std::log10 (amplitude / 2.0f), 0.2f);
        return;
    }
    GTEST_SKIP() << "this thread never ran without a stall longer than the silence timeout";
}

TEST (FftAnalyser, TheLastReaderLeavingDropsWhatIsQueued)
{
    // Not prepared, so no thread reads: what is pushed stays queued.
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    auto first = std::make_unique<FftAnalyserClient> (*analyser);
    auto second = std::make_unique<FftAnalyserClient> (*analyser);

    juce::AudioBuffer<float> block (2, 1000);
    SineSource { 440.0, 44100.0, 0.5f }.fill (block);
    for (int i = 0; i < 3; ++i)
        analyser->pushBuffer (block, 0, 2);
    EXPECT_EQ (analyser->getNumPendingSamples(), 3000);

    second.reset();
    EXPECT_EQ (analyser->getNumPendingSamples(), 3000);
    first.reset();
    EXPECT_EQ (analyser->getNumPendingSamples(), 0);

    // The queue keeps working after the rewind.
    analyser->pushBuffer (block, 0, 1);
    EXPECT_EQ (analyser->getNumPendingSamples(), 1000);
}

TEST (FftAnalyser, WithoutInputTheDisplayFallsToTheFloor)
{
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    FftAnalyserClient reader (*analyser);
    analyser->prepare (44100.0, 512);

    juce::Path path;
    const juce::Rectangle<int> bounds (0, 0, 1000, 100);
    auto peakHeight = [&]
    {
        reader.createPath (path, bounds, 0.0f, 20.0f, 20000.0f, -100.0f, 0.0f);
        float top = 100.0f;
        for (const auto& p : pointsOf (path))
            top = juce::jmin (top, p.y);
        return 100.0f - top;
    };

    // A loud sine until the display shows it: the analyser thread took the input. The floor
    // before any frame is no proof of a fall.
    ASSERT_LE (peakHeight(), 1.0f);
    juce::AudioBuffer<float> block (1, 512);
    SineSource sine { 1000.0, 44100.0, 0.9f };
    const auto risen = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
    while (peakHeight() < 50.0f && juce::Time::getMillisecondCounter() < risen)
    {
        if (analyser->getNumPendingSamples() + block.getNumSamples() <= 2 * analyser->getFftSize())
        {
            sine.fill (block);
            analyser->pushBuffer (block, 0, 1);
        }
        juce::Thread::sleep (2);
    }
    ASSERT_GE (peakHeight(), 50.0f) << "the analyser thread never showed the sine";

    // Then nothing: silence frames follow after the 100 ms timeout, and five of them average
    // to nothing.
    const auto fallen = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
    while (peakHeight() > 1.0f && juce::Time::getMillisecondCounter() < fallen)
        juce::Thread::sleep (20);
    EXPECT_LE (peakHeight(), 1.0f);
    EXPECT_LT (analyser->getNumPendingSamples(), analyser->getFftSize()) << "everything pushed was analysed";
}

TEST (FftAnalyserThreads, FeedingReadingAndReadersComingAndGoing)
{
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    auto reader = std::make_unique<FftAnalyserClient> (*analyser);
    analyser->prepare (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> framesRead { 0 }, silentGaps { 0 };
    std::thread audio ([&]
    {
        // Bursts with gaps that last until the analyser has gone over to silence, as a host
        // that stops and starts: once everything pushed is analysed, the next frame a reader
        // gets is made of silence.
        juce::AudioBuffer<float> block (2, 256);
        SineSource sine { 3000.0, 48000.0, 0.5f };
        for (int burst = 0; ! stop.load(); ++burst)
        {
            for (int i = 0; i < 60 && ! stop.load(); ++i)
            {
                sine.fill (block);
                if (analyser->getNumClients() > 0)
                    analyser->pushBuffer (block, 0, 2);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }

            if (burst % 3 != 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                continue;
            }

            while (! stop.load() && analyser->getNumPendingSamples() >= analyser->getFftSize())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            const auto before = framesRead.load();
            while (! stop.load() && framesRead.load() == before)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            if (! stop.load())
                ++silentGaps;
        }
    });

    juce::Path path;
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    auto running = [&]
    {
        const auto now = juce::Time::getMillisecondCounter();
        return now < end || (silentGaps.load() < 2 && now < end + (juce::uint32) kztest::waitTimeoutMs);
    };
    for (int i = 0; running(); ++i)
    {
        if (reader != nullptr && reader->takeNewData())
        {
            reader->createPath (path, { 0, 0, 800, 200 }, 2.0f, 20.0f, 20000.0f, -90.0f, 0.0f);
            ++framesRead;
        }
        if (i % 50 == 25)
            reader.reset(); // the last reader leaves while audio comes in
        else if (reader == nullptr)
            reader = std::make_unique<FftAnalyserClient> (*analyser);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    stop = true;
    audio.join();
    reader.reset();
    EXPECT_EQ (analyser->getNumClients(), 0);
    EXPECT_GE (silentGaps.load(), 2) << "the analyser went over to silence in the gaps";
}

TEST (FftAnalyser, PushingTakesNoLockPostsNothingAllocatesNothingAndTheReaderStillGetsFrames)
{
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    analyser->setMode (fftModeSpectrum | fftModePeakHold | fftModeRmsLevel);
    FftAnalyserClient reader (*analyser);
    analyser->prepare (48000.0, 512);
    reader.takeNewData();

    juce::AudioBuffer<float> block (2, 512);
    SineSource sine { 1000.0, 48000.0, 0.5f };
    std::size_t allocations = 0, locks = 0, writes = 0;
    bool framesArrived = false;
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    for (int i = 0; ! framesArrived && juce::Time::getMillisecondCounter() < end; ++i)
    {
        sine.fill (block);
        {
            kztest::AudioThreadWatch watch;
            analyser->pushBuffer (block, 0, 2);
            allocations += watch.allocations();
            locks += watch.locks();
            writes += watch.writes();
        }
        framesArrived = i > 20 && reader.takeNewData();
        juce::Thread::sleep (2);
    }

    EXPECT_TRUE (framesArrived) << "the analyser thread found the pushed audio without being woken";
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u) << "a mutex locked on the audio thread";
    EXPECT_EQ (writes, 0u);
    EXPECT_GT (analyser->getLevel(), -10.0f);
}
