/*
 * Plays a chain holding one node of each registered type in series and counts the allocations made
 * inside each process call. One fixture lives through the whole test, so the chain meets new
 * settings as changes during playback, with history from the blocks before. The input is a sine,
 * and each processed block is also scanned for NaN and infinity.
 */
#include <gtest/gtest.h>
#include "support/ChainFixture.h"
#include "support/AllocationCounter.h"
#include "effects/EffectRegistry.h"
#include "effects/EffectBase.h"
#include "core/ParamIds.h"

using namespace cmn::ParamIds;
using kztest::ChainFixture;

namespace
{
/** Every registered node type in series between the fixed nodes. */
void buildSeriesOfEveryType (ChainFixture& f)
{
    zbd::EffectBase* previous = &f.chain.getInputNode();
    for (const auto& [uid, descriptor] : zbd::EffectRegistry::getInstance().getDescriptors())
    {
        auto* node = f.add (zbd::EffectRegistry::getInstance().create (uid, nullptr));
        ASSERT_NE (node, nullptr) << uid;
        ASSERT_TRUE (f.connect (previous, node));
        previous = node;
    }
    ASSERT_TRUE (f.connect (previous, &f.chain.getOutputNode()));
}

// The caller keeps the phase, so the sine runs on without a jump from one block to the next; a
// block of 0 samples leaves it unchanged.
void fill (juce::AudioBuffer<float>& b, float amplitude, int& phase)
{
    for (int i = 0; i < b.getNumSamples(); ++i, ++phase)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.setSample (ch, i, amplitude * std::sin (0.05f * (float) phase));
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST (ChainAudioThread, EveryNodeTypeAtEverySettingAllocatesNothingAndStaysFinite)
{
    constexpr int prepared = 64;
    ChainFixture f (prepared);
    // Room is reserved up front, so that noting a latency does not allocate while the counter
    // runs.
    f.latencies.ensureStorageAllocated (64);
    buildSeriesOfEveryType (f);

    juce::MidiBuffer midi;
    int phase = 0;
    for (int channels : { 1, 2 })
    {
        for (int mode = 0; mode < 2; ++mode)
        {
            for (int factor : { 0, 4, 1, 3, 2, 0 })
            {
                for (int inputMode : { 0, 3 })
                {
                    f.main.setIndex (osMode, mode);
                    f.main.setIndex (osFactor, factor);
                    f.main.setIndex (inMode, inputMode);
                    // Right after the change come an empty block and a short one before longer ones.
                    for (int size : { 0, 1, 17, prepared, 3 * prepared + 5 })
                    {
                        juce::AudioBuffer<float> buffer (channels, size);
                        fill (buffer, 0.5f, phase);
                        std::size_t allocations = 0;
                        {
                            // The counter's scope holds the process call alone: the buffer is
                            // filled before it, and the checks, which may allocate for their
                            // messages, come after.
                            kztest::AllocationCounter counter;
                            f.chain.process (buffer, midi);
                            allocations = counter.count();
                        }
                        EXPECT_EQ (allocations, 0u) << channels << " channels, mode " << mode << " factor " << factor << " size " << size;
                        EXPECT_TRUE (allFinite (buffer));
                    }
                }
            }
        }
    }
}
