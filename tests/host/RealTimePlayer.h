#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "support/MessagePump.h"
#include "host/AudioThreadRules.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace kztest
{
/** A host's audio thread: a block every block length, with a -12 dBFS 500 Hz tone on the input
    (never exactly zero). It records the output, five minutes of it (a sanitized run of one block
    size takes minutes), and how late each of its cycles started. Watched, it also records what
    the audio thread did inside every process call, from its first (see AudioThreadWatch). */
class RealTimePlayer
{
public:
    static constexpr int period = 96; // the tone's period in samples
    /** Whether each process call is watched for what the audio thread did in it. */
    enum class Watch { no, everyProcessCall };

    RealTimePlayer (juce::AudioPluginInstance& p, int samplesPerBlock, Watch w = Watch::no)
        : plugin (p), blockSize (samplesPerBlock), watch (w), lateness (capacity / (size_t) samplesPerBlock + 1),
          start (std::chrono::steady_clock::now())
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto length = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / 48000.0));
            size_t position = 0, block = 0;
            for (auto next = start;  ! stop.load() && position + (size_t) blockSize <= capacity; next += length, ++block)
            {
                std::this_thread::sleep_until (next);
                lateness[block] = (float) std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - next).count();
                for (int i = 0; i < blockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.2512f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * ((double) ((position + (size_t) i) % period) + 0.5) / period));
                if (watch == Watch::everyProcessCall)
                {
                    const AudioThreadWatch watched (AudioThreadWatch::Sites::record);
                    plugin.processBlock (buffer, midi);
                    // Read before the record grows: its own allocations are not the process call's.
                    const auto allocations = watched.allocations(), frees = watched.frees(), locks = watched.locks(), writes = watched.writes();
                    record.add (allocations, frees, locks, writes, watched);
                }
                else
                {
                    plugin.processBlock (buffer, midi);
                }
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize, output.get() + position);
                position += (size_t) blockSize;
                recorded.store (position);
                if (const auto late = lateAsTheSoundFadesMs.load(); late > 0.0 && position >= lastHeldBack + 4800 && soundFadesAt (position))
                {
                    // The next cycle comes late; those after it catch up, as a host's do.
                    lastHeldBack = position;
                    std::this_thread::sleep_until (next + length + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double, std::milli> (late)));
                }
            }
        });
    }

    ~RealTimePlayer() { stopPlaying(); }

    /** Ends the host's blocks; what was watched in them can then be read. */
    void stopPlaying()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
    }

    /** What the audio thread did in the process calls watched; read once the blocks stopped. */
    const PhaseRecord& watched() const
    {
        jassert (! thread.joinable());
        return record;
    }

    /** A host whose cycles come late now and then: from now on, the cycle after one where the
        sound is fading (a period's peak under 0.7 of the one 10 ms before) starts this many
        milliseconds late, at most once in 100 ms; 0 for cycles on time again. A change that
        waits for the fade sees its next block overdue just before the sound is gone. */
    void holdBackACycleAsTheSoundFades (double lateMs) { lateAsTheSoundFadesMs.store (lateMs); }

    /** Samples recorded so far. */
    size_t position() const { return recorded.load(); }

    /** Waits until the host has played this long more; false when its blocks stopped. */
    bool playFor (double seconds)
    {
        const kztest::Awaited played ([this, target = position() + (size_t) (seconds * 48000.0)] { return position() >= target; });
        return played.runMessageLoopUntilTrue();
    }

    size_t longestSilence (size_t from, size_t to) const
    {
        size_t longest = 0, run = 0;
        for (auto i = from; i < to; ++i)
        {
            run = output[i] == 0.0f ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }
        return longest;
    }

    /** Where the longest run of exact zeros ends (one past its last sample). */
    size_t endOfLongestSilence (size_t from, size_t to) const
    {
        size_t longest = 0, run = 0, end = from;
        for (auto i = from; i < to; ++i)
        {
            run = output[i] == 0.0f ? run + 1 : 0;
            if (run > longest)
            {
                longest = run;
                end = i + 1;
            }
        }
        return end;
    }

    float peak (size_t from, size_t to) const
    {
        float level = 0.0f;
        for (auto i = from; i < to; ++i)
            level = juce::jmax (level, std::abs (output[i]));
        return level;
    }

    /** The largest change from one period of the tone to the next: a fade moves it a little, a
        click or a cut by about the level. */
    float largestPeriodChange (size_t from, size_t to) const
    {
        float largest = 0.0f;
        for (auto i = juce::jmax (from, (size_t) period); i < to; ++i)
            largest = juce::jmax (largest, std::abs (output[i] - output[i - period]));
        return largest;
    }

    /** One period of the output, averaged over the whole periods between the samples, starting
        at the tone's phase 0: the shape of what plays, which a level alone may not tell apart
        (a fuzz's output keeps its peak while its drive moves). */
    std::vector<float> averagePeriod (size_t from, size_t to) const
    {
        std::vector<float> shape ((size_t) period, 0.0f);
        const auto first = (from + (size_t) period - 1) / (size_t) period * (size_t) period;
        size_t periods = 0;
        for (auto at = first; at + (size_t) period <= to; at += (size_t) period, ++periods)
            for (size_t i = 0; i < (size_t) period; ++i)
                shape[i] += output[at + i];
        for (auto& v : shape)
            v /= (float) juce::jmax ((size_t) 1, periods);
        return shape;
    }

    /** When the cycle that plays this sample was due. */
    std::chrono::steady_clock::time_point dueTime (size_t sample) const
    {
        const auto block = sample / (size_t) blockSize;
        return start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> ((double) (block * (size_t) blockSize) / 48000.0));
    }

    /** The most a cycle that played these samples started behind its time, in milliseconds. */
    float latestCycleMs (size_t from, size_t to) const
    {
        float latest = 0.0f;
        for (auto block = from / (size_t) blockSize; block * (size_t) blockSize < to; ++block)
            latest = juce::jmax (latest, lateness[block]);
        return latest;
    }

private:
    bool soundFadesAt (size_t end) const
    {
        constexpr size_t earlier = 480;
        if (end < earlier + 2 * (size_t) period)
            return false;
        const auto before = peak (end - earlier - (size_t) period, end - earlier);
        return before > 0.05f && peak (end - (size_t) period, end) < 0.7f * before;
    }

    juce::AudioPluginInstance& plugin;
    const int blockSize;
    const Watch watch;
    PhaseRecord record;
    // calloc: the pages of the five minutes are taken only as the recording reaches them. A
    // zero-filled vector wrote 58 MB at every start, seconds of a test under ThreadSanitizer.
    static constexpr size_t capacity = (size_t) 48000 * 300;
    struct Free { void operator() (float* p) const { std::free (p); } };
    const std::unique_ptr<float[], Free> output { static_cast<float*> (std::calloc (capacity, sizeof (float))) };
    std::vector<float> lateness;
    const std::chrono::steady_clock::time_point start;
    std::atomic<size_t> recorded { 0 };
    std::atomic<bool> stop { false };
    std::atomic<double> lateAsTheSoundFadesMs { 0.0 };
    size_t lastHeldBack = 0; // the player's thread
    std::thread thread;
};
} // namespace kztest
