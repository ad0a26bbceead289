/*
 * Checks the clean gain's values against the decibel formula by feeding it constant input, so that
 * each output sample is the gain at that moment. Parameters set before prepare give the starting
 * gain, and those set after it are reached through a ramp, which settledGain waits out and the
 * invert test follows step by step.
 */
#include <gtest/gtest.h>
#include "effects/CleanGain.h"
#include "support/EffectTestUtils.h"

using zbd::CleanGain;
using kztest::setParameter;

namespace
{
/** Output of a DC input of 1 after the gain has settled. */
float settledGain (CleanGain& node)
{
    // 960 samples are twice the 480 that a ramp takes at 48 kHz, so the last one shows the final
    // gain.
    return kztest::runMono (node, std::vector<float> (960, 1.0f), 480).back();
}
} // namespace

TEST (CleanGain, ExtendedGainTextShowsMinusInfinityAtTheFloor)
{
    CleanGain node (nullptr);
    auto* p = node.getParameters().getParameter (CleanGain::gainExtendedId);
    ASSERT_NE (p, nullptr);

    struct Case { float db; const char* text; };
    const Case cases[] = { { -60.0f, "-inf dB" }, { -59.9f, "-59.90 dB" }, { -12.5f, "-12.50 dB" },
                           { 0.0f, "0.00 dB" }, { 30.0f, "30.00 dB" } };
    for (const auto& c : cases)
        EXPECT_EQ (CleanGain::extendedGainToText (c.db), c.text);

    // Both sides are normalised, because getValueForText returns 0 to 1 rather than decibels.
    EXPECT_NEAR (p->getValueForText ("-12.5 dB"), p->convertTo0to1 (-12.5f), 1.0e-6f);
}

TEST (CleanGain, FloorMutesOnlyInTheExtendedRange)
{
    struct Case { bool extend; float gainDb; float extendedDb; float expected; };
    // Worked values: -59.9 dB is about 0.00101 and still sounds, 30 dB is about 31.6 and -18 dB
    // about 0.126. The case of -100 dB relies on the parameter clamping to its range.
    const Case cases[] = {
        { true, 0.0f, -60.0f, 0.0f },
        { true, 0.0f, -59.9f, std::pow (10.0f, -59.9f / 20.0f) },
        { true, 0.0f, 30.0f, std::pow (10.0f, 1.5f) },
        { false, -18.0f, -60.0f, std::pow (10.0f, -18.0f / 20.0f) }, // "gain" cannot go below -18 dB
        { false, -100.0f, -60.0f, std::pow (10.0f, -18.0f / 20.0f) },
    };

    for (const auto& c : cases)
    {
        CleanGain node (nullptr);
        setParameter (node, CleanGain::extendId, c.extend ? 1.0f : 0.0f);
        setParameter (node, CleanGain::gainId, c.gainDb);
        setParameter (node, CleanGain::gainExtendedId, c.extendedDb);
        node.prepare (48000.0, 480);
        setParameter (node, CleanGain::gainExtendedId, c.extendedDb); // and again through the ramp
        // The tolerance scales with the gain, and the small constant keeps it above zero for the
        // muted case.
        EXPECT_NEAR (settledGain (node), c.expected, c.expected * 1.0e-5f + 1.0e-9f) << c.extend << " " << c.extendedDb;
    }
}

TEST (CleanGain, InvertRampsThroughZeroOverTenMilliseconds)
{
    CleanGain node (nullptr);
    setParameter (node, CleanGain::gainId, 6.0f);
    node.prepare (48000.0, 512);
    const auto g = std::pow (10.0f, 6.0f / 20.0f);

    // Set after prepare, so the gain starts at +g and has to travel to -g.
    setParameter (node, CleanGain::invertId, 1.0f);
    const auto y = kztest::run (node, { std::vector<float> (1024, 1.0f), std::vector<float> (1024, -1.0f) });

    // 480 linear steps from +g to -g, the same value for both channels at each sample.
    for (size_t i : { 0u, 100u, 239u, 240u, 479u, 600u, 1023u })
    {
        // Sample i has taken i + 1 steps. With g about 1.995, sample 0 gives about 1.987, sample
        // 239 gives g - g = 0 and sample 479 reaches -g.
        const auto expected = i < 480 ? g - 2.0f * g * (float) (i + 1) / 480.0f : -g;
        EXPECT_NEAR (y[0][i], expected, 1.0e-5f) << i;
        EXPECT_EQ (y[1][i], -y[0][i]) << i;
    }
    EXPECT_NEAR (y[0][239], 0.0f, 1.0e-5f);
}
