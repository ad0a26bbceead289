#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Turns audio blocks into level readings for meters. The audio thread measures;
    each meter registers a Client record, reads it and resets what it has read, so a
    record always holds the loudest reading since its reader last looked.
    Weak references to a measurer read null once it is destroyed. */
class LevelMeasurer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LevelMeasurer>;

    static constexpr int maxChannels = 6;

    /** One reading: when, how loud in dB, and the linear value. */
    struct Record
    {
        juce::uint32 time = 0;
        float level = -100.0f;
        float value = 0.0f;
    };

    /** A meter's record, written by the measurer under the record's own lock. */
    struct Client
    {
        Record channels[maxChannels];
        juce::uint8 clip[maxChannels] {};
        Record combined;
        int numChannels = 0;
        juce::uint8 resetFlag = 0;
        mutable juce::SpinLock lock;

        /** The channel count of the last measurement. */
        int getNumChannels() const;
        /** Resets every record, clears the clip flags and sets the reset flag. */
        void clear();
        /** Sets the channel levels to -100 dB and their times to 0; values and clips stay. */
        void resetLevels();
        /** Copies one channel's record and marks it read (-100 dB, time 0). */
        Record readAndReset (int channel);
    };

    /** Mode 0 peak, 1 RMS, 2 averaged peak with spread. */
    enum Mode { peak = 0, rms = 1, averagedPeak = 2 };

    explicit LevelMeasurer (float floorDb);
    ~LevelMeasurer() override;

    /** Audio thread: measures the first numSamples of the buffer into every client.
        Skips the block when a client list change holds the lock. */
    void measure (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Clears every client and the overall level. */
    void reset();

    void addClient (Client* client);
    void removeClient (Client* client);

    void setMode (int newMode) noexcept { mode.store (newMode); }
    int getMode() const noexcept { return mode.load(); }

    /** The falling overall peak over all channels, in dB (-100 after a reset). */
    float getOverallLevel() const noexcept { return overallLevel.load(); }
    float getFloor() const noexcept { return floorDb; }

private:
    float toDb (float x) const noexcept { return x > 0.0f ? 20.0f * std::log10 (x) : floorDb; }
    static void write (Client& c, int channel, juce::uint32 time, float db, float value);
    void updateOverall (float blockDb) noexcept;

    const float floorDb;
    std::atomic<int> mode { peak };
    std::atomic<float> overallLevel { -100.0f };
    juce::Array<Client*> clients;
    juce::CriticalSection lock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LevelMeasurer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeasurer)
};
