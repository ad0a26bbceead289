#include <gtest/gtest.h>
#include "effects/Gate.h"
#include "effects/GateCore.h"
#include "effects/LevelDetector.h"
#include "support/EffectTestUtils.h"

using kztest::setParameter;

TEST (LevelDetector, CoefficientsFollowTheTimesAndStopBelowAMicrosecond)
{
    kvb::LevelDetector<float> d;
    d.prepare (48000.0);

    struct Case { float ms; float expected; };
    const Case cases[] = { { 15.0f, 1.0f - std::exp (-1000.0f / (48000.0f * 15.0f)) },
                           { 0.01f, 1.0f - std::exp (-1000.0f / 480.0f) },
                           { 0.001f, 1.0f - std::exp (-1000.0f / 48.0f) },
                           { 0.0009f, 0.0f } };
    for (const auto& c : cases)
    {
        d.setParameters (c.ms, 150.0f);
        EXPECT_FLOAT_EQ (d.getAttackCoefficient(), c.expected) << c.ms;
    }
}

TEST (LevelDetector, CoefficientFollowsThePreviousStepNotTheInput)
{
    kvb::LevelDetector<float> d;
    d.prepare (1000.0);
    d.setParameters (1.0f, 10.0f);
    const auto att = 1.0f - std::exp (-1.0f), rel = 1.0f - std::exp (-0.1f);

    // A flat start counts as not rising, so the first rise still takes the release coefficient.
    EXPECT_FLOAT_EQ (d.processSample (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (d.processSample (1.0f), rel);
    auto y = d.processSample (1.0f);
    EXPECT_FLOAT_EQ (y, rel + (1.0f - rel) * att);
    // The first falling sample still uses the attack coefficient.
    EXPECT_FLOAT_EQ (d.processSample (0.0f), y - y * att);
}

TEST (LevelDetector, BlockRectifiesAndAveragesTheChannels)
{
    const float left[] = { -0.5f, 0.25f }, right[] = { 0.5f, -1.0f };
    const float* both[] = { left, right };
    float out[2];

    kvb::LevelDetector<float> instant;
    instant.prepare (1.0e-3); // a huge time step per sample: both coefficients are 1
    instant.setParameters (1.0f, 1.0f);
    instant.processBlock (both, 2, out, 2);
    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[1], 0.625f);

    instant.processBlock (both, 1, out, 2);
    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[1], 0.25f);

    kvb::LevelDetector<float> frozen;
    frozen.prepare (48000.0);
    frozen.setParameters (0.0005f, 0.0005f);
    frozen.processBlock (both, 2, out, 2);
    EXPECT_EQ (out[1], 0.0f);
}

//==============================================================================
namespace
{
/** State and gain per sample of the gate core at 1 kHz (1 ms per sample). */
struct Trace
{
    std::vector<int> states;
    std::vector<float> gains;
};

Trace traceCore (const std::vector<float>& sideChain, float threshold, float holdMs, float attackMs, float releaseMs)
{
    zbd::GateCore core;
    core.prepare (1000.0, 1);
    core.setParameters (threshold, holdMs, attackMs, releaseMs);
    Trace t;
    for (auto x : sideChain)
    {
        t.gains.push_back (*core.process (&x, 1));
        t.states.push_back (core.getState());
    }
    return t;
}

std::vector<float> pattern (std::initializer_list<std::pair<int, float>> runs)
{
    std::vector<float> x;
    for (auto [count, value] : runs)
        x.insert (x.end(), (size_t) count, value);
    return x;
}
} // namespace

TEST (GateCore, StateTraceOpensHoldsAndCloses)
{
    constexpr int open = zbd::GateCore::open, holding = zbd::GateCore::holding, closed = zbd::GateCore::closed;
    struct Row { int from, to, state; };
    struct Case
    {
        const char* name;
        std::vector<float> sideChain;
        std::vector<Row> rows;
    };

    // Threshold 0.1, hold 5 ms, attack 1 ms, release 10 ms. The envelope rises at once and
    // falls by e^-0.25 per sample, so after a burst of 0.5 it drops below 0.1 on the 7th sample.
    const Case cases[] = {
        { "burst", pattern ({ { 5, 0.0f }, { 10, 0.5f }, { 25, 0.0f } }),
          { { 0, 4, closed }, { 5, 14, open }, { 15, 20, holding }, { 21, 39, closed } } },
        // Rising again while holding does not reopen; it closes at the first sample below the
        // threshold once the hold time has passed.
        { "burst while holding", pattern ({ { 5, 0.0f }, { 10, 0.5f }, { 2, 0.0f }, { 10, 0.5f }, { 10, 0.0f } }),
          { { 0, 4, closed }, { 5, 14, open }, { 15, 32, holding }, { 33, 36, closed } } },
        // A level that only falls slowly keeps the gate holding long past the hold time.
        { "slow fall", pattern ({ { 2, 0.0f }, { 3, 0.5f }, { 20, 0.3f }, { 20, 0.2f }, { 5, 0.05f } }),
          { { 0, 1, closed }, { 2, 4, open }, { 5, 48, holding }, { 49, 49, closed } } },
        // Level on the threshold never opens (opening needs env > threshold).
        { "at threshold", pattern ({ { 20, 0.1f } }), { { 0, 19, closed } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto t = traceCore (c.sideChain, 0.1f, 5.0f, 1.0f, 10.0f);
        for (const auto& row : c.rows)
            for (int i = row.from; i <= row.to; ++i)
                ASSERT_EQ (t.states[(size_t) i], row.state) << "sample " << i;
    }

    // The gain of the burst: attack ballistics while open, 1 while holding, release after closing.
    const auto t = traceCore (cases[0].sideChain, 0.1f, 5.0f, 1.0f, 10.0f);
    EXPECT_EQ (t.gains[4], 0.0f);
    EXPECT_NEAR (t.gains[5], 1.0f - std::exp (-0.1f), 1.0e-6f); // first rise: release coefficient (lag)
    EXPECT_NEAR (t.gains[6], t.gains[5] + (1.0f - t.gains[5]) * (1.0f - std::exp (-1.0f)), 1.0e-6f);
    for (int i = 15; i <= 20; ++i)
        EXPECT_GT (t.gains[(size_t) i], 0.9999f) << i;
    for (int i = 23; i < 39; ++i)
        EXPECT_NEAR (t.gains[(size_t) i + 1] / t.gains[(size_t) i], std::exp (-0.1f), 1.0e-4f) << i;
}

//==============================================================================
namespace
{
std::vector<float> gainCurve (const std::vector<float>& in, const std::vector<float>& out)
{
    std::vector<float> g (in.size(), 0.0f);
    for (size_t i = 0; i < in.size(); ++i)
        g[i] = in[i] != 0.0f ? out[i] / in[i] : 0.0f;
    return g;
}
} // namespace

TEST (Gate, SilenceStaysClosedAndSilent)
{
    zbd::Gate gate (nullptr);
    gate.prepare (48000.0, 256);
    auto y = kztest::runMono (gate, std::vector<float> (4800, 0.0f), 256);
    EXPECT_EQ (kztest::peak (y), 0.0f);
    EXPECT_EQ (gate.getCore().getState(), zbd::GateCore::closed);
}

TEST (Gate, ToneOpensWithAttackHoldsThenReleases)
{
    constexpr double sampleRate = 48000.0;
    zbd::Gate gate (nullptr);
    setParameter (gate, zbd::Gate::attackId, 1.0f);
    setParameter (gate, zbd::Gate::holdId, 100.0f);
    setParameter (gate, zbd::Gate::releaseId, 50.0f);
    gate.prepare (sampleRate, 480);

    // A DC level well above the -35 dB threshold for 200 ms, then a level far below it. The
    // envelope falls below the threshold within 15 ms, well inside the hold time.
    std::vector<float> x (48000, 0.001f);
    std::fill (x.begin(), x.begin() + 9600, 0.5f);
    const auto g = gainCurve (x, kztest::runMono (gate, x, 480));

    const auto at = [&] (double ms) { return g[(size_t) (ms * 48.0)]; };
    EXPECT_NEAR (at (1.0), 1.0f - std::exp (-1.0f), 0.02f);   // one attack time
    EXPECT_GT (at (150.0), 0.999f);
    EXPECT_GT (at (200.0 + 95.0), 0.999f);                    // inside the hold time
    EXPECT_NEAR (at (200.0 + 100.0 + 50.0), std::exp (-1.0f), 0.03f); // one release time after it
    EXPECT_LT (at (999.0), 1.0e-4f);
}

TEST (Gate, OppositeChannelsCancelInTheSideChain)
{
    zbd::Gate gate (nullptr);
    gate.prepare (48000.0, 512);
    auto left = kztest::sine (440.0, 48000.0, 0.5, 9600);
    auto right = left;
    for (auto& v : right)
        v = -v;
    const auto y = kztest::run (gate, { left, right });
    EXPECT_EQ (kztest::peak (y[0]), 0.0f);
    EXPECT_EQ (kztest::peak (y[1]), 0.0f);
}

TEST (Gate, MakeupRampsOverTwentyMilliseconds)
{
    zbd::Gate gate (nullptr);
    setParameter (gate, zbd::Gate::threshId, -60.0f);
    gate.prepare (1000.0, 100);
    kztest::runMono (gate, std::vector<float> (500, 0.5f), 100); // open and settled
    setParameter (gate, zbd::Gate::makeupId, 12.0f);

    const auto y = kztest::runMono (gate, std::vector<float> (100, 0.5f), 100);
    const auto target = std::pow (10.0f, 0.6f);
    EXPECT_NEAR (y[0] / 0.5f, 1.0f + (target - 1.0f) / 20.0f, 1.0e-3f);
    EXPECT_NEAR (y[19] / 0.5f, target, 1.0e-3f);
    EXPECT_NEAR (y[99] / 0.5f, target, 1.0e-3f);
}
