/*
 * Feeds buffers of known samples to a level measurer and checks what its client then holds per
 * channel: value, level in dB, clip and time. The fixture keeps one client registered for the
 * whole test, so successive measures meet the same records. A record gives way only to a reading
 * at least as loud, so a test that wants a fresh one reads, clears or resets it first. A level of
 * -100 means nothing was read yet; silence reads as -96.
 */
#include <gtest/gtest.h>
#include "core/LevelMeasurer.h"

namespace
{
struct MeasurerFixture : ::testing::Test
{
    MeasurerFixture() { measurer->addClient (&client); }
    // Members go in reverse order, the client first, so it is removed here while both still exist.
    ~MeasurerFixture() override { measurer->removeClient (&client); }

    void measureConstant (std::initializer_list<float> channelValues, int samples = 64)
    {
        juce::AudioBuffer<float> b ((int) channelValues.size(), samples);
        int ch = 0;
        for (auto v : channelValues)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch++), v, samples);
        measurer->measure (b, samples);
    }

    LevelMeasurer::Ptr measurer { new LevelMeasurer (-96.0f) };
    LevelMeasurer::Client client;
};
} // namespace

TEST_F (MeasurerFixture, ClipFlagsAndFloor)
{
    struct Case { float value; bool clips; float db; };
    for (auto c : std::initializer_list<Case> { { 1.0f, true, 0.0f }, { 0.999f, false, -0.0087f }, { 0.0f, false, -96.0f } })
    {
        // Without this the 1.0 of the first case would outlast the quieter ones, and its clip
        // would stay set.
        client.clear();
        measureConstant ({ c.value });
        EXPECT_EQ (client.clip[0] != 0, c.clips) << c.value;
        EXPECT_NEAR (client.channels[0].level, c.db, 1e-3f) << c.value;
    }
}

TEST_F (MeasurerFixture, RecordsHoldTheLoudestReadingSinceTheLastRead)
{
    measureConstant ({ 0.5f });
    measureConstant ({ 0.1f });
    auto first = client.readAndReset (0);
    EXPECT_NEAR (first.value, 0.5f, 1e-6f);
    // Below the -96 floor on purpose: even silence then counts as louder and is written.
    EXPECT_EQ (client.channels[0].level, -100.0f);

    measureConstant ({ 0.1f });
    EXPECT_NEAR (client.readAndReset (0).value, 0.1f, 1e-6f);

    // Silence after a read still writes the floor.
    measureConstant ({ 0.0f });
    EXPECT_EQ (client.readAndReset (0).level, -96.0f);
}

TEST_F (MeasurerFixture, AtMostSixChannelsInPeakMode)
{
    measureConstant ({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f });
    // The first six channels are kept: the last record holds 0.6, not 0.8.
    EXPECT_EQ (client.getNumChannels(), 6);
    EXPECT_NEAR (client.channels[5].value, 0.6f, 1e-6f);
}

TEST_F (MeasurerFixture, AveragedPeakWithSpreadOverEveryChannel)
{
    // Eight channels, all counted: average 0.45 and spread 0.7, two different readings.
    measurer->setMode (LevelMeasurer::averagedPeak);
    measureConstant ({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f });
    // The six-channel limit does not apply here: the first six alone would give an average of 0.35
    // and a spread of 0.5.
    EXPECT_EQ (client.getNumChannels(), 2);
    EXPECT_NEAR (client.channels[0].value, 0.45f, 1e-6f);
    EXPECT_NEAR (client.channels[1].value, 0.7f, 1e-6f);
    EXPECT_NEAR (client.channels[1].level, 20.0f * std::log10 (0.7f), 1e-4f);
}

TEST_F (MeasurerFixture, RmsModeReadsTheRootMeanSquare)
{
    // Alternating 0.6 and 0: a peak of 0.6, a root mean square of 0.6 / sqrt 2.
    juce::AudioBuffer<float> b (1, 64);
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, i % 2 == 0 ? 0.6f : 0.0f);

    measurer->setMode (LevelMeasurer::rms);
    measurer->measure (b, 64);
    EXPECT_NEAR (client.readAndReset (0).value, 0.6f / std::sqrt (2.0f), 1e-5f);

    measurer->setMode (LevelMeasurer::peak);
    measurer->measure (b, 64);
    EXPECT_NEAR (client.readAndReset (0).value, 0.6f, 1e-6f);
}

TEST_F (MeasurerFixture, ResetLevelsKeepsValuesAndClips)
{
    measureConstant ({ 1.0f, 0.5f });
    client.resetLevels();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (client.channels[ch].level, -100.0f) << ch;
        EXPECT_EQ (client.channels[ch].time, 0u) << ch;
    }
    EXPECT_NEAR (client.channels[0].value, 1.0f, 1e-6f);
    EXPECT_NEAR (client.channels[1].value, 0.5f, 1e-6f);
    EXPECT_EQ (client.clip[0], 1);
    EXPECT_EQ (client.resetFlag, 0) << "only clear() raises the reset flag";

    // The next reading is taken whatever its level.
    measureConstant ({ 0.01f, 0.01f });
    // 0.01 is -40 dB, above the reset level of -100, so it replaces the held value of 1.0: levels
    // decide, not values.
    EXPECT_NEAR (client.channels[0].value, 0.01f, 1e-6f);
}

TEST_F (MeasurerFixture, AnEqualReadingRefreshesTheTimeAndAQuieterOneDoesNot)
{
    // Waits until the clock is at least two milliseconds past its last cached reading, so that the
    // next time stamp is strictly later.
    const auto nextMillisecond = []
    {
        const auto before = juce::Time::getApproximateMillisecondCounter();
        while (juce::Time::getMillisecondCounter() <= before + 1)
            juce::Thread::sleep (1);
    };

    measureConstant ({ 0.5f });
    const auto first = client.channels[0].time;

    nextMillisecond();
    measureConstant ({ 0.5f });
    const auto second = client.channels[0].time;
    EXPECT_GT (second, first);

    nextMillisecond();
    measureConstant ({ 0.4f });
    EXPECT_EQ (client.channels[0].time, second);
    EXPECT_NEAR (client.channels[0].value, 0.5f, 1e-6f);
}

TEST_F (MeasurerFixture, OverallLevelFallsTwoPercentPerBlock)
{
    measureConstant ({ 1.0f });
    const auto loud = measurer->getOverallLevel();
    EXPECT_NEAR (loud, 0.0f, 1e-4f);
    measureConstant ({ 0.0f });
    // The fall is 2 % of the position on a scale from -120 to 24 dB: 0 dB sits at 120 / 144 =
    // 0.833, falls to 0.817 and reads -2.4 dB. Silence therefore lowers the overall level
    // gradually.
    const auto expected = ((loud + 120.0f) / 144.0f) * 0.98f * 144.0f - 120.0f;
    EXPECT_NEAR (measurer->getOverallLevel(), expected, 1e-3f);
}

TEST (LevelMeasurer, WithoutClientsNothingChanges)
{
    LevelMeasurer::Ptr m (new LevelMeasurer (-96.0f));
    juce::AudioBuffer<float> b (2, 32);
    b.clear();
    b.setSample (0, 3, 0.9f);
    m->measure (b, 32);
    EXPECT_EQ (m->getOverallLevel(), -100.0f);
}

TEST (LevelMeasurer, WeakReferencesReadNullOnceTheLastHolderLetsGo)
{
    // The weak reference does not keep the measurer alive; only the two counted holders do.
    LevelMeasurer::Ptr measurer (new LevelMeasurer (-96.0f));
    juce::WeakReference<LevelMeasurer> weak (measurer.get());
    LevelMeasurer::Ptr second (measurer);

    measurer = nullptr;
    EXPECT_EQ (weak.get(), second.get()) << "still held by the second holder";
    second = nullptr;
    EXPECT_EQ (weak.get(), nullptr);
}
