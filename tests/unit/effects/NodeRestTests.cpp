#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <iostream>
#include <limits>
#include <thread>
#include "core/ParamIds.h"
#include "effects/BigMuffDrive.h"
#include "effects/BigMuffTone.h"
#include "effects/CleanGain.h"
#include "effects/Gate.h"
#include "effects/MuffClipper.h"
#include "effects/TubeScreamer.h"
#include "support/AllocationCounter.h"
#include "support/ChainFixture.h"
#include "support/EffectTestUtils.h"
#include "support/MessagePump.h"
#include "support/TestNodes.h"

// When the pedal comes back from a bypass, or the oversampling factor changes, every node
// starts again from rest: the graph puts it back there on the audio thread from a state kept
// off it, and the node then sounds sample for sample as a new one prepared at that rate with
// the same knob settings, also after a knob that moves its settled circuit was turned.

using kztest::setParameter;

namespace
{
using KnobSettings = std::vector<std::pair<const char*, float>>;

constexpr double restBaseRate = 48000.0;
constexpr int restBaseBlock = 32;
constexpr int restMaxFactor = 16;

struct NodeCase
{
    const char* name;
    std::function<std::unique_ptr<zbd::EffectBase>()> create;
    KnobSettings settings, turned; // knobs before the rest was kept, and turned afterwards
};

std::vector<NodeCase> nodeCases()
{
    using namespace zbd;
    return {
        { "clean gain", [] { return std::make_unique<CleanGain> (nullptr); },
          { { CleanGain::gainId, 6.0f } }, { { CleanGain::gainId, -3.0f } } },
        { "gate", [] { return std::make_unique<Gate> (nullptr); },
          { { Gate::threshId, -50.0f } }, { { Gate::makeupId, 4.0f } } },
        { "fuzz clipper", [] { return std::make_unique<MuffClipper> (nullptr); },
          { { MuffClipper::clip1Id, 0.3f }, { MuffClipper::sustainId, 0.8f } },
          { { MuffClipper::smoothingId, 0.9f }, { MuffClipper::clip2Id, -0.4f }, { MuffClipper::highQId, 0.0f } } },
        { "fuzz drive", [] { return std::make_unique<BigMuffDrive> (nullptr); },
          { { BigMuffDrive::numStagesId, 1.0f } },
          { { BigMuffDrive::smoothingId, 1.0f }, { BigMuffDrive::numStagesId, 2.0f }, { BigMuffDrive::highQId, 1.0f } } },
        { "fuzz drive, level only", [] { return std::make_unique<BigMuffDrive> (nullptr); },
          { { BigMuffDrive::numStagesId, 3.0f } }, { { BigMuffDrive::levelId, 0.9f }, { BigMuffDrive::sustainId, 0.2f } } },
        { "tone stack", [] { return std::make_unique<BigMuffTone> (nullptr); },
          { { BigMuffTone::toneId, 0.2f } }, { { BigMuffTone::midsId, 0.9f } } },
        { "overdrive", [] { return std::make_unique<TubeScreamer> (nullptr); },
          { { TubeScreamer::gainId, 0.8f } }, { { TubeScreamer::numDiodesId, 2.0f }, { TubeScreamer::diodeId, 1.0f } } },
    };
}

void applyKnobs (zbd::EffectBase& node, const KnobSettings& settings)
{
    for (const auto& [id, value] : settings)
        setParameter (node, id, value);
}

/** As the graph prepares a node: at the largest factor first, then at the one in use. */
void prepareAsTheGraphDoes (zbd::EffectBase& node, int slot)
{
    node.prepareNode (restBaseRate * restMaxFactor, restBaseBlock * restMaxFactor);
    node.prepareNode (restBaseRate * (1 << slot), restBaseBlock << slot);
}

/** The rest states as the graph keeps them: every slot, or only those that went stale. */
void keepAllRests (zbd::EffectBase& node, bool onlyStale)
{
    for (int slot = 0; slot < zbd::EffectBase::numRestSlots; ++slot)
        if (! onlyStale || node.isRestStale (slot, restBaseRate * (1 << slot), restBaseBlock << slot))
            node.captureRest (slot, restBaseRate * (1 << slot), restBaseBlock << slot);
}

std::vector<float> toneAt (double rate, double seconds, float level)
{
    return kztest::sine (196.0, rate, level, (size_t) (rate * seconds));
}
} // namespace

// Every node type at every factor: a node that played a loud tone (and, in the second round,
// had knobs turned after its rest was kept, which the message thread then follows) is put back
// at rest and plays a phrase; a new node, prepared at that rate with the same knobs, plays the
// same phrase: the two agree sample for sample. Putting it back allocates nothing.
TEST (NodeRest, PutBackAtRestANodeSoundsAsANewOneAtEveryFactor)
{
    for (const auto& type : nodeCases())
        for (bool turnKnobs : { false, true })
            for (int slot = 0; slot < zbd::EffectBase::numRestSlots; ++slot)
            {
                const auto rate = restBaseRate * (1 << slot);
                const auto block = restBaseBlock << slot;
                const auto what = juce::String (type.name) + (turnKnobs ? ", knobs turned" : "") + " at "
                                + juce::String (1 << slot) + "x";

                auto played = type.create();
                applyKnobs (*played, type.settings);
                prepareAsTheGraphDoes (*played, 0);
                keepAllRests (*played, false);
                kztest::run (*played, { toneAt (restBaseRate, 0.1, 1.5f), toneAt (restBaseRate, 0.1, -0.7f) }, restBaseBlock);
                if (turnKnobs)
                {
                    applyKnobs (*played, type.turned);
                    keepAllRests (*played, true);
                }

                kztest::AllocationCounter counter;
                played->restoreNode (slot, rate, block);
                EXPECT_EQ (counter.count(), 0u) << what;

                auto fresh = type.create();
                applyKnobs (*fresh, type.settings);
                if (turnKnobs)
                    applyKnobs (*fresh, type.turned);
                prepareAsTheGraphDoes (*fresh, slot);

                const auto phrase = toneAt (rate, 0.03, 0.5f);
                const auto afterRest = kztest::run (*played, { phrase, phrase }, block);
                const auto asNew = kztest::run (*fresh, { phrase, phrase }, block);
                ASSERT_EQ (afterRest, asNew) << what << ": differs from a new node";
            }
}

// A knob that moves the settled circuit, turned and put back at rest before the message thread
// could follow it: the node starts from its resting point rather than from the state kept for
// the old values, so silence stays silent (and nothing is allocated).
TEST (NodeRest, AKnobTurnedJustBeforeTheSwitchStillStartsFromRest)
{
    for (const auto& type : nodeCases())
        for (int slot : { 0, 4 })
        {
            const auto rate = restBaseRate * (1 << slot);
            const auto block = restBaseBlock << slot;
            auto node = type.create();
            applyKnobs (*node, type.settings);
            prepareAsTheGraphDoes (*node, 0);
            keepAllRests (*node, false);
            applyKnobs (*node, type.turned);

            kztest::AllocationCounter counter;
            node->restoreNode (slot, rate, block);
            EXPECT_EQ (counter.count(), 0u) << type.name;

            const std::vector<float> silence ((size_t) (rate * 0.2), 0.0f);
            for (const auto& ch : kztest::run (*node, { silence, silence }, block))
                EXPECT_LT (kztest::peak (ch), 3.1622777e-5f) << type.name << " at " << (1 << slot) << "x";
        }
}

namespace
{
/** A rate and the most samples per block at factor 1, as a host prepares for them. */
struct HostSetUp
{
    double rate;
    int block;
};

/** The difference of two recordings against the level of the second, in dB. */
float relativeErrorDb (const kztest::Channels& a, const kztest::Channels& b)
{
    double error = 0.0, level = 0.0;
    for (size_t ch = 0; ch < b.size(); ++ch)
        for (size_t i = 0; i < b[ch].size(); ++i)
        {
            error += juce::square ((double) a[ch][i] - (double) b[ch][i]);
            level += juce::square ((double) b[ch][i]);
        }
    return error == 0.0 ? -std::numeric_limits<float>::infinity() : (float) (10.0 * std::log10 (error / level));
}
} // namespace

// A node whose rests were kept for one set-up is prepared for another (it left the graph, the
// host prepared for another rate or block size, an undo put it back): at every factor, the
// rests kept for the old set-up count as stale for the new one. Put back at rest before the
// keeper has followed, it starts from its resting point, close to a new node and never with the
// old set-up's tuning; once the stale slots are kept again, sample for sample as a new node.
TEST (NodeRest, ARestKeptForAnotherSetUpIsNeverUsed)
{
    // The node types that keep their settled circuit.
    std::vector<NodeCase> circuitNodes;
    for (auto& type : nodeCases())
        if (juce::String (type.name).startsWith ("fuzz"))
            circuitNodes.push_back (type);
    ASSERT_EQ (circuitNodes.size(), 3u);
    struct Move
    {
        const char* name;
        HostSetUp kept, now;
    };
    const Move moves[] = {
        { "48 -> 96 kHz", { 48000.0, 32 }, { 96000.0, 32 } },
        { "44.1 -> 48 kHz", { 44100.0, 512 }, { 48000.0, 512 } },
        { "96 -> 44.1 kHz, 64 -> 2048 samples", { 96000.0, 64 }, { 44100.0, 2048 } },
        { "512 -> 64 samples", { 48000.0, 512 }, { 48000.0, 64 } },
    };

    for (const auto& type : circuitNodes)
        for (const auto& move : moves)
            for (int slot : { 0, 2, 4 })
            {
                const auto what = juce::String (type.name) + ", " + move.name + " at " + juce::String (1 << slot) + "x";
                const auto rateAt = [slot] (const HostSetUp& s) { return s.rate * (1 << slot); };
                const auto blockAt = [slot] (const HostSetUp& s) { return s.block << slot; };
                const auto prepareAt = [&] (zbd::EffectBase& node, const HostSetUp& s)
                {
                    node.prepareNode (s.rate * restMaxFactor, s.block * restMaxFactor);
                    node.prepareNode (rateAt (s), blockAt (s));
                };

                auto node = type.create();
                applyKnobs (*node, type.settings);
                prepareAt (*node, move.kept);
                for (int s = 0; s <= slot; ++s)
                    node->captureRest (s, move.kept.rate * (1 << s), move.kept.block << s);
                kztest::run (*node, { toneAt (move.kept.rate, 0.1, 1.5f), toneAt (move.kept.rate, 0.1, -0.7f) }, move.kept.block);

                prepareAt (*node, move.now);
                kztest::run (*node, { toneAt (move.now.rate, 0.05, 1.5f), toneAt (move.now.rate, 0.05, -0.7f) }, move.now.block);
                EXPECT_TRUE (node->isRestStale (slot, rateAt (move.now), blockAt (move.now))) << what;
                EXPECT_FALSE (node->isRestStale (slot, rateAt (move.kept), blockAt (move.kept))) << what;

                auto fresh = type.create();
                applyKnobs (*fresh, type.settings);
                prepareAt (*fresh, move.now);
                const auto phrase = toneAt (rateAt (move.now), 0.2, 0.5f);
                const auto asNew = kztest::run (*fresh, { phrase, phrase }, blockAt (move.now));

                kztest::AllocationCounter counter;
                node->restoreNode (slot, rateAt (move.now), blockAt (move.now));
                EXPECT_EQ (counter.count(), 0u) << what;
                const auto beforeKept = relativeErrorDb (kztest::run (*node, { phrase, phrase }, blockAt (move.now)), asNew);

                node->captureRest (slot, rateAt (move.now), blockAt (move.now));
                EXPECT_FALSE (node->isRestStale (slot, rateAt (move.now), blockAt (move.now))) << what;
                node->restoreNode (slot, rateAt (move.now), blockAt (move.now));
                const auto afterRest = kztest::run (*node, { phrase, phrase }, blockAt (move.now));

                std::cout << what << ": put back before the rest was kept again, " << beforeKept << " dB from a new node" << std::endl;
                EXPECT_LT (beforeKept, -60.0f) << what << ": put back with the old set-up's rest";
                EXPECT_EQ (relativeErrorDb (afterRest, asNew), -std::numeric_limits<float>::infinity()) << what;
                ASSERT_EQ (afterRest, asNew) << what << ": differs from a new node";
            }
}

//==============================================================================
namespace
{
/** Records where it was prepared, kept and put back at rest. */
struct RestProbe : kztest::AddNode
{
    RestProbe() : AddNode (0.0f) {}

    void prepare (double rate, int block) override
    {
        AddNode::prepare (rate, block);
        prepareThreads.push_back (std::this_thread::get_id());
    }

    void captureRest (int slot, double rate, int block) override { kept.push_back ({ slot, rate, block }); }
    bool isRestStale (int slot, double rate, int block) const override
    {
        return std::find (kept.begin(), kept.end(), Slot { slot, rate, block }) == kept.end();
    }

    void restore (int slot, double rate, int block) override
    {
        restored.push_back ({ slot, rate, block });
        restoreThreads.push_back (std::this_thread::get_id());
    }

    struct Slot
    {
        int slot;
        double rate;
        int block;
        bool operator== (const Slot& o) const { return slot == o.slot && rate == o.rate && block == o.block; }
    };
    std::vector<Slot> kept, restored;
    std::vector<std::thread::id> prepareThreads, restoreThreads;
};

/** Runs blocks of a tone through the chain on a thread of its own, as a host's audio thread. */
void playOnAnAudioThread (kztest::ChainFixture& f, int numBlocks)
{
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 64);
        for (int i = 0; i < numBlocks; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 64; ++s)
                    block.setSample (ch, s, 0.3f * std::sin (0.05f * (float) (64 * i + s)));
            f.process (block);
        }
    });
    audio.join();
}
} // namespace

// The issue the graph had: coming back from a bypass, and at a factor switch, it prepared
// every node again on the audio thread, and the prepares run warm-ups of 10000 samples. Now
// the nodes' rest states are kept for every factor where the graph prepares, and the audio
// thread only puts them back.
TEST (NodeRest, SwitchesPutNodesBackAtRestWithoutPreparingOnTheAudioThread)
{
    using namespace cmn::ParamIds;
    kztest::ChainFixture f;
    auto* probe = static_cast<RestProbe*> (f.add (std::make_unique<RestProbe>()));
    f.connect (&f.chain.getInputNode(), probe);
    f.connect (probe, &f.chain.getOutputNode());

    std::vector<RestProbe::Slot> everySlot;
    for (int slot = 0; slot < 5; ++slot)
        everySlot.push_back ({ slot, 48000.0 * (1 << slot), 64 << slot });
    ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return probe->kept.size() >= everySlot.size(); }));
    EXPECT_EQ (probe->kept, everySlot) << "kept for every factor on the message thread once the node was added";

    f.main.set (bypass, 1.0f);
    playOnAnAudioThread (f, 40);
    f.main.set (bypass, 0.0f);
    playOnAnAudioThread (f, 2);
    f.main.setIndex (osFactor, 2);
    playOnAnAudioThread (f, 40);

    // Only this (the preparing) thread prepared it; the audio threads put it back at rest.
    const auto preparingThread = std::this_thread::get_id();
    for (const auto& thread : probe->prepareThreads)
        EXPECT_EQ (thread, preparingThread) << "a node was prepared on the audio thread";
    EXPECT_EQ (probe->restored, (std::vector<RestProbe::Slot> { { 0, 48000.0, 64 }, { 2, 4 * 48000.0, 4 * 64 } }))
        << "back from the bypass, then at 4x";
    for (const auto& thread : probe->restoreThreads)
        EXPECT_NE (thread, preparingThread);
}

// A knob of the fuzz drive that moves its settled cascade ("smoothing") is turned while the
// pedal plays: the kept rest states follow on the message thread, and after a bypass the pedal
// sounds as a new pedal whose knob stood there from the start.
TEST (NodeRest, TheKeptRestFollowsAKnobThatMovesIt)
{
    using namespace cmn::ParamIds;
    const auto pedalWith = [] (kztest::ChainFixture& f, float smoothing)
    {
        auto drive = std::make_unique<zbd::BigMuffDrive> (nullptr);
        setParameter (*drive, zbd::BigMuffDrive::smoothingId, smoothing);
        auto* raw = f.add (std::move (drive));
        f.connect (&f.chain.getInputNode(), raw);
        f.connect (raw, &f.chain.getOutputNode());
        return raw;
    };
    const auto play = [] (kztest::ChainFixture& f, const std::vector<float>& x)
    {
        std::vector<float> y;
        juce::AudioBuffer<float> block (2, 64);
        for (size_t start = 0; start + 64 <= x.size(); start += 64)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, x.data() + start, 64);
            f.process (block);
            y.insert (y.end(), block.getReadPointer (0), block.getReadPointer (0) + 64);
        }
        return y;
    };

    kztest::ChainFixture played;
    auto* drive = pedalWith (played, -1.0f);
    const auto allKept = [&]
    {
        for (int slot = 0; slot < zbd::EffectBase::numRestSlots; ++slot)
            if (drive->isRestStale (slot, 48000.0 * (1 << slot), 64 << slot))
                return false;
        return true;
    };
    // Kept for the old value first: only the knob's move can ask for the new one.
    ASSERT_TRUE (kztest::runMessageLoopUntilReady (allKept)) << "the added node's rest states are kept";
    play (played, toneAt (48000.0, 0.2, 0.5f));
    setParameter (*drive, zbd::BigMuffDrive::smoothingId, 1.0f);
    ASSERT_TRUE (kztest::runMessageLoopUntil (allKept)) << "the kept rest states follow the knob";

    played.main.set (bypass, 1.0f);
    play (played, std::vector<float> (4800, 0.0f));
    played.main.set (bypass, 0.0f);
    const auto phrase = toneAt (48000.0, 0.2, 0.5f);
    const auto afterBypass = play (played, phrase);

    kztest::ChainFixture fresh;
    pedalWith (fresh, 1.0f);
    const auto asNew = play (fresh, phrase);

    // The pedal fades in over its input for 10 ms; from then on it is the pedal alone.
    const auto from = (size_t) (0.02 * 48000.0);
    ASSERT_EQ (afterBypass.size(), asNew.size());
    for (auto i = from; i < asNew.size(); ++i)
        ASSERT_EQ (afterBypass[i], asNew[i]) << "sample " << i << " after the switch";
}
