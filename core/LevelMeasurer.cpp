/*
 * Measures audio blocks into per-channel dB records that meters read at their own pace. measure()
 * passes its readings to write(), which keeps the louder of old and new, and ends by moving the
 * overall level. A meter takes a record with readAndReset(), which makes room for the next
 * reading. One lock guards the client list and each client has another for its records; where both
 * are held the list's comes first, and measure() only tries them.
 */
#include "core/LevelMeasurer.h"

//==============================================================================
int LevelMeasurer::Client::getNumChannels() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return numChannels;
}

void LevelMeasurer::Client::clear()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    for (auto& r : channels)
        r = {};
    combined = {};
    std::fill (std::begin (clip), std::end (clip), (juce::uint8) 0);
    resetFlag = 1;
}

void LevelMeasurer::Client::resetLevels()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    for (auto& r : channels)
    {
        r.level = -100.0f;
        r.time = 0;
    }
}

// Copy and reset share one lock, so no reading can slip in between and be lost. The channel is
// clamped: -1 reads channel 0 and 9 reads channel 5. The linear value outlives the reset.
LevelMeasurer::Record LevelMeasurer::Client::readAndReset (int channel)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    auto& r = channels[juce::jlimit (0, maxChannels - 1, channel)];
    auto copy = r;
    r.level = -100.0f;
    r.time = 0;
    return copy;
}

//==============================================================================
LevelMeasurer::LevelMeasurer (float floor) : floorDb (floor)
{
    reset();
}

LevelMeasurer::~LevelMeasurer()
{
    masterReference.clear();
}

void LevelMeasurer::addClient (Client* client)
{
    const juce::ScopedLock sl (lock);
    clients.add (client);
}

// Waits for a measurement under way, so a client that was added once is no longer touched after
// this returns and may be deleted. A client added twice must be removed twice.
void LevelMeasurer::removeClient (Client* client)
{
    const juce::ScopedLock sl (lock);
    clients.removeFirstMatchingValue (client);
}

void LevelMeasurer::reset()
{
    const juce::ScopedLock sl (lock);
    for (auto* c : clients)
        c->clear();
    overallLevel.store (-100.0f);
}

void LevelMeasurer::write (Client& c, int channel, juce::uint32 time, float db, float value)
{
    // A reset record stands at -100 dB, so with a floor of -96 even a silent block replaces it. An
    // equal level also wins, which keeps the time current while the level holds steady.
    if (db >= c.channels[channel].level)
        c.channels[channel] = { time, db, value };
    // Stays set until clear(); readAndReset() and resetLevels() leave it alone.
    if (value > 0.999f)
        c.clip[channel] = 1;
}

void LevelMeasurer::measure (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The audio thread never waits: a busy client list costs this block's reading.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked() || clients.isEmpty())
        return;

    const auto time = juce::Time::getApproximateMillisecondCounter();
    const auto isClear = buffer.hasBeenCleared();
    numSamples = juce::jlimit (0, buffer.getNumSamples(), numSamples);

    auto peakOf = [&] (int ch)
    {
        if (isClear || numSamples == 0)
            return 0.0f;
        auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (ch), numSamples);
        return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
    };

    float blockDb = -100.0f;
    const auto currentMode = mode.load();

    if (currentMode == averagedPeak)
    {
        const auto n = buffer.getNumChannels();
        float sum = 0.0f, minReading = 1.0f, maxReading = 0.0f;
        for (int ch = 0; ch < n; ++ch)
        {
            auto r = peakOf (ch);
            sum += r;
            minReading = juce::jmin (minReading, r);
            maxReading = juce::jmax (maxReading, r);
        }
        // Peaks of 0.5 and 0.25 give an average of 0.375 (about -8.5 dB) for record 0 and a spread
        // of 0.25 (about -12 dB) for record 1.
        const auto average = n > 0 ? sum / (float) n : 0.0f;
        const auto spread = n > 0 ? juce::jmax (0.0f, maxReading - minReading) : 0.0f;

        for (auto* c : clients)
        {
            const juce::SpinLock::ScopedTryLockType cl (c->lock);
            if (! cl.isLocked())
                continue;
            write (*c, 0, time, toDb (average), average);
            write (*c, 1, time, toDb (spread), spread);
            c->numChannels = 2;
        }
        blockDb = juce::jmax (toDb (average), -100.0f);
    }
    else
    {
        const auto n = juce::jmin (buffer.getNumChannels(), maxChannels);
        for (int ch = n; --ch >= 0;)
        {
            float reading = 0.0f;
            if (currentMode == rms)
                reading = (isClear || numSamples == 0) ? 0.0f : buffer.getRMSLevel (ch, 0, numSamples);
            else
                reading = peakOf (ch);

            const auto db = toDb (reading);
            blockDb = juce::jmax (blockDb, db);

            for (auto* c : clients)
            {
                // Tried anew for each channel, so a meter that is reading costs only the readings
                // that meet its lock, not the whole block.
                const juce::SpinLock::ScopedTryLockType cl (c->lock);
                if (cl.isLocked())
                    write (*c, ch, time, db, reading);
            }
        }

        for (auto* c : clients)
        {
            const juce::SpinLock::ScopedTryLockType cl (c->lock);
            if (cl.isLocked())
                c->numChannels = n;
        }
    }

    updateOverall (blockDb);
}

void LevelMeasurer::updateOverall (float blockDb) noexcept
{
    auto toPosition = [] (float level) { return (juce::jlimit (-120.0f, 24.0f, level) + 120.0f) / 144.0f; };
    const auto stored = toPosition (overallLevel.load());
    const auto block = toPosition (blockDb);
    // A louder block is taken at once; otherwise the position falls by 2 percent per measured
    // block. From 0 dB, position 0.833 becomes 0.817, which is -2.4 dB. From -100 dB the fall
    // would reach -100.4, and the last clamp holds it at -100.
    auto position = block > stored ? block : (stored > 0.0f ? stored * 0.98f : 0.0f);
    position = juce::jlimit (0.0f, 1.0f, position);
    overallLevel.store (juce::jlimit (-100.0f, 24.0f, position * 144.0f - 120.0f));
}
