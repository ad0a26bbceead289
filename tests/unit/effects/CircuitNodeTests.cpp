/*
 * Runs the same checks over a table of effect nodes, so a new node type joins them all by gaining
 * a row. Every test but the parameter layout one loops over nodeTypes() and creates fresh nodes
 * from its factories. Tests that run audio call prepare first; settings go in before it when the
 * node should start at them, and after it when the ramps should run. The layout test keeps a table
 * of literal ids, ranges and defaults instead, so a changed id constant or range fails there.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include "core/BoolParameter.h"
#include "core/FloatParameter.h"
#include "effects/BigMuffDrive.h"
#include "effects/BigMuffTone.h"
#include "effects/CleanGain.h"
#include "effects/Gate.h"
#include "effects/MuffClipper.h"
#include "support/AllocationCounter.h"
#include "support/EffectTestUtils.h"

// What every node of the clean gain, gate and fuzz family shares: its parameter layout, and
// that it stays finite, recovers, never allocates and treats channels alike.

using kztest::setParameter;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// One row of the table. The factory gives a new node on each call, so no state passes from one
// test to another and a test can hold two nodes of a type side by side.
struct NodeType
{
    const char* name;
    std::function<std::unique_ptr<zbd::EffectBase>()> create;
    juce::String uid;
    int category;
    /** Extreme corners of the parameter space for the robustness sweep. */
    std::vector<Settings> extremes;
    /** A sine level that passes the node audibly. */
    float audibleLevel = 0.3f;
};

// Builds the table afresh on each call. The fuzz drive takes four rows that differ in name and in
// the stage setting inside their corners, so a test that never applies the extremes runs it four
// times at its default stage count.
std::vector<NodeType> nodeTypes()
{
    using zbd::BigMuffDrive;
    using zbd::BigMuffTone;
    using zbd::CleanGain;
    using zbd::Gate;
    using zbd::MuffClipper;

    std::vector<NodeType> types;
    // With extend on, the extended gain replaces the plain one: 30 dB is a factor of about 31.6,
    // while -60 dB is the floor and mutes.
    types.push_back ({ "clean gain", [] { return std::make_unique<CleanGain> (nullptr); }, CleanGain::uid, 0,
                       { { { CleanGain::gainId, 18.0f }, { CleanGain::invertId, 1.0f } },
                         { { CleanGain::extendId, 1.0f }, { CleanGain::gainExtendedId, 30.0f } },
                         { { CleanGain::extendId, 1.0f }, { CleanGain::gainExtendedId, -60.0f } },
                         { { CleanGain::gainId, -18.0f } } } });
    // Each value lies at one end of the range given in the layout test. The first corner joins the
    // lowest threshold to the shortest times and most makeup, the second takes the opposite ends.
    types.push_back ({ "gate", [] { return std::make_unique<Gate> (nullptr); }, Gate::uid, 0,
                       { { { Gate::threshId, -60.0f }, { Gate::attackId, 1.0f }, { Gate::holdId, 10.0f },
                           { Gate::releaseId, 10.0f }, { Gate::makeupId, 12.0f } },
                         { { Gate::threshId, 0.0f }, { Gate::attackId, 100.0f }, { Gate::holdId, 1000.0f },
                           { Gate::releaseId, 1000.0f }, { Gate::makeupId, -12.0f } } } });

    // These corners serve both fuzz nodes through the MuffClipper ids, which works because the
    // drive declares the same sustain, harmonics, smoothing, level and high_q. An id renamed in
    // one node alone would break the sharing.
    std::vector<Settings> fuzzCorners;
    // Smoothing runs from -1 to 1 while the others start at 0, hence 2v - 1: v = 0 gives -1 and v
    // = 1 gives 1. Level stays at 1 in both corners so that the output is at its loudest setting.
    for (float v : { 0.0f, 1.0f })
        fuzzCorners.push_back ({ { MuffClipper::sustainId, v }, { MuffClipper::harmonicsId, v },
                                 { MuffClipper::smoothingId, 2.0f * v - 1.0f }, { MuffClipper::levelId, 1.0f },
                                 { MuffClipper::highQId, v } });
    // Full sustain meets the low end of smoothing here, a mix the loop above does not reach.
    // Leaving out high_q keeps the node's default, which is on for the clipper and off for the
    // drive.
    fuzzCorners.push_back ({ { MuffClipper::sustainId, 1.0f }, { MuffClipper::harmonicsId, 1.0f },
                             { MuffClipper::smoothingId, -1.0f }, { MuffClipper::levelId, 1.0f } });

    // A copy, because the clip settings added below exist in the clipper alone and must not reach
    // the drive's corners.
    auto clipperCorners = fuzzCorners;
    for (auto& s : clipperCorners)
    {
        // Comparing addresses picks out the first and last corner, so the loop variable has to be
        // a reference. The three corners get clip1 and clip2 of (-1, 1), (1, 1) and (1, -1).
        s.push_back ({ MuffClipper::clip1Id, &s == &clipperCorners.front() ? -1.0f : 1.0f });
        s.push_back ({ MuffClipper::clip2Id, &s == &clipperCorners.back() ? -1.0f : 1.0f });
    }
    types.push_back ({ "fuzz clipper", [] { return std::make_unique<MuffClipper> (nullptr); }, MuffClipper::uid, 1,
                       clipperCorners });

    for (int stages = 1; stages <= 4; ++stages)
    {
        // Copied anew for each stage count, so that one stage setting is added to each corner and
        // none pile up. The parameter is a choice index from 0, so three stages are stored as 2.
        auto corners = fuzzCorners;
        for (auto& s : corners)
            s.push_back ({ BigMuffDrive::numStagesId, (float) stages - 1.0f });
        static const char* names[] = { "fuzz drive 1", "fuzz drive 2", "fuzz drive 3", "fuzz drive 4" };
        types.push_back ({ names[stages - 1], [] { return std::make_unique<BigMuffDrive> (nullptr); },
                           BigMuffDrive::uid, 1, corners });
    }

    types.push_back ({ "tone stack", [] { return std::make_unique<BigMuffTone> (nullptr); }, BigMuffTone::uid, 2,
                       { { { BigMuffTone::toneId, 0.0f }, { BigMuffTone::midsId, 0.0f }, { BigMuffTone::typeId, 6.0f } },
                         { { BigMuffTone::toneId, 1.0f }, { BigMuffTone::midsId, 1.0f }, { BigMuffTone::typeId, 0.0f } },
                         { { BigMuffTone::toneId, 1.0f }, { BigMuffTone::midsId, 0.0f }, { BigMuffTone::typeId, 4.0f } } } });
    return types;
}

// Sets the listed parameters in order, in their own units rather than 0 to 1. Parameters that are
// not listed keep their present value, so settings applied one after another to the same node add
// up.
void apply (zbd::EffectBase& node, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        setParameter (node, id, value);
}
} // namespace

//==============================================================================
TEST (CircuitNodes, ParameterLayoutsAsDeclared)
{
    // Names the parameter class that the switch below expects for each row.
    enum Kind { boolSwitch, kvbBool, gainDb, timeMs, percent, floatValue, choice };
    // One expected parameter. Range and default are in real units, and a row may stop after the
    // default, which leaves text null and skips the text check.
    struct Param
    {
        const char* id;
        Kind kind;
        float start, end, skew, defaultValue;
        float textValue = 0.0f;
        const char* text = nullptr;
    };
    // The rows are pushed one at a time because an initializer list would have to copy the
    // unique_ptr, which cannot be copied.
    struct Layout
    {
        std::unique_ptr<zbd::EffectBase> node;
        std::vector<Param> params;
    };

    // A skew of log(0.5) / log((centre - start) / (end - start)) puts the centre at the middle of
    // the control. For 1 to 100 ms with centre 10 that is 9/99, and for 10 to 1000 ms with centre
    // 100 it is 90/990, the same ratio, so one skew of about 0.289 serves all the times.
    const auto timeSkew = std::log (0.5f) / std::log (9.0f / 99.0f);
    std::vector<Layout> layouts;
    // The skew of 1.70951 follows from the same formula with 0 dB as the centre of -60 to 30:
    // log(0.5) / log(60/90).
    layouts.push_back ({ std::make_unique<zbd::CleanGain> (nullptr),
                         { { "gain", gainDb, -18, 18, 1, 0, -12.5f, "-12.50 dB" },
                           { "gain_extended", floatValue, -60, 30, 1.70951f, 0, -60.0f, "-inf dB" },
                           { "invert", kvbBool, 0, 1, 1, 0 },
                           { "extend", kvbBool, 0, 1, 1, 0 } } });
    layouts.push_back ({ std::make_unique<zbd::Gate> (nullptr),
                         { { "thresh", gainDb, -60, 0, 1, -35, -35.0f, "-35.00 dB" },
                           { "attack", timeMs, 1, 100, timeSkew, 10, 10.0f, "10.00 ms" },
                           { "hold", timeMs, 10, 1000, timeSkew, 200, 1000.0f, "1.00 s" },
                           { "release", timeMs, 10, 1000, timeSkew, 400 },
                           { "makeup", gainDb, -12, 12, 1, 0 } } });
    layouts.push_back ({ std::make_unique<zbd::MuffClipper> (nullptr),
                         { { "sustain", percent, 0, 1, 1, 0.5f, 0.5f, "50%" },
                           { "harmonics", percent, 0, 1, 1, 0.65f },
                           { "smoothing", percent, -1, 1, 1, 0, -0.25f, "-25%" },
                           { "clip1", percent, -1, 1, 1, 0 },
                           { "clip2", percent, -1, 1, 1, 0 },
                           { "level", percent, 0, 1, 1, 0.65f },
                           { "high_q", boolSwitch, 0, 1, 1, 1 } } });
    layouts.push_back ({ std::make_unique<zbd::BigMuffDrive> (nullptr),
                         { { "sustain", percent, 0, 1, 1, 0.5f },
                           { "harmonics", percent, 0, 1, 1, 0.65f },
                           { "smoothing", percent, -1, 1, 1, 0 },
                           { "level", percent, 0, 1, 1, 0.65f },
                           { "n_stages", choice, 0, 3, 1, 1 },
                           { "high_q", boolSwitch, 0, 1, 1, 0 } } });
    layouts.push_back ({ std::make_unique<zbd::BigMuffTone> (nullptr),
                         { { "tone", percent, 0, 1, 1, 0.5f },
                           { "mids", percent, 0, 1, 1, 0.5f },
                           { "type", choice, 0, 10, 1, 2 } } });

    for (const auto& layout : layouts)
    {
        const auto& all = layout.node->getParameters().processor.getParameters();
        // One more than the table lists, because the on_off switch comes first in every node. It
        // must hold before the loop indexes the parameters.
        ASSERT_EQ (all.size(), (int) layout.params.size() + 1);
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (all[0])->paramID, "on_off");

        for (size_t i = 0; i < layout.params.size(); ++i)
        {
            const auto& e = layout.params[i];
            SCOPED_TRACE (e.id);
            // Shifted by one to pass over on_off. The order is checked along with the ids, so a
            // parameter moved within a node fails here.
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[(int) i + 1]);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->paramID, e.id);
            EXPECT_EQ (p->getName (100), "");

            const auto& range = p->getNormalisableRange();
            EXPECT_FLOAT_EQ (range.start, e.start);
            EXPECT_FLOAT_EQ (range.end, e.end);
            // Looser than the other range checks because the table writes one skew rounded to five
            // decimals.
            EXPECT_NEAR (range.skew, e.skew, 1.0e-4f);
            // getDefaultValue is normalised to 0 to 1, so it goes back through the range, skew
            // included, before it meets the table's real units.
            EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), e.defaultValue);

            switch (e.kind)
            {
                // A plain switch has to be the JUCE class and not the kvb one; the second check is
                // what tells it apart from a kvbBool row.
                case boolSwitch: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                                 EXPECT_EQ (dynamic_cast<kvb::BoolParameter*> (p), nullptr); break;
                case kvbBool:    EXPECT_NE (dynamic_cast<kvb::BoolParameter*> (p), nullptr); break;
                case gainDb:     EXPECT_NE (dynamic_cast<kvb::GainDBParameter*> (p), nullptr); break;
                case timeMs:     EXPECT_NE (dynamic_cast<kvb::TimeMsParameter*> (p), nullptr); break;
                case percent:    EXPECT_NE (dynamic_cast<kvb::PercentParameter*> (p), nullptr); break;
                case floatValue: EXPECT_NE (dynamic_cast<kvb::FloatParameter*> (p), nullptr); break;
                case choice:
                {
                    auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                    ASSERT_NE (c, nullptr);
                    // The number of labels is covered by the range check above, since a JUCE
                    // choice runs from 0 to its count less one: an end of 3 means four choices.
                    for (auto& label : c->choices)
                        EXPECT_EQ (label, "");
                    break;
                }
            }

            if (e.text != nullptr)
            {
                // convertTo0to1 comes first because getText takes a normalised value. The rows
                // include the points where the format changes, such as -60 giving "-inf dB" and
                // 1000 ms giving "1.00 s".
                EXPECT_EQ (p->getText (p->convertTo0to1 (e.textValue), 100), e.text);
            }
        }
    }
}

// Compares each node with its table row; the fuzz drive has one uid whatever its stage count.
TEST (CircuitNodes, UidsAndCategories)
{
    for (const auto& type : nodeTypes())
    {
        auto node = type.create();
        EXPECT_EQ (node->getUid(), type.uid) << type.name;
        EXPECT_EQ (node->getCategory(), type.category) << type.name;
        EXPECT_EQ (node->getName(), "") << type.name;
    }
}

//==============================================================================
TEST (CircuitNodes, EveryOutputIsFiniteAndReturnsToSilence)
{
    // Each signal lasts 50 ms and is followed by 400 ms of zeros, at 48 kHz 2400 and 19200
    // samples. The output must be finite throughout, and its last 10 ms must lie below 1e-4, which
    // is -80 dB.
    for (const auto& type : nodeTypes())
        for (const auto& settings : type.extremes)
            for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                auto node = type.create();
                apply (*node, settings);
                const auto length = (size_t) (rate * 0.05);
                const auto tail = (size_t) (rate * 0.4);

                for (auto shape : kztest::allShapes)
                    for (float amplitude : { 0.01f, 1.0f, 16.0f })
                    {
                        // The node is reused for all shapes and amplitudes, so it is prepared
                        // again to keep one signal's tail out of the next.
                        node->prepare (rate, 512);
                        auto x = kztest::testSignal (shape, amplitude, rate, length);
                        x.resize (length + tail, 0.0f);
                        // The right channel has half the level and the opposite sign, so the two
                        // channels drive a nonlinear node to different points.
                        auto right = x;
                        for (auto& v : right)
                            v *= -0.5f;
                        const auto y = kztest::run (*node, { x, right });

                        for (const auto& ch : y)
                        {
                            ASSERT_TRUE (kztest::allFinite (ch)) << type.name << " at " << rate << " Hz, shape "
                                                                 << (int) shape << ", amplitude " << amplitude;
                            ASSERT_LT (kztest::peak (ch, ch.size() - (size_t) (rate * 0.01)), 1.0e-4f)
                                << type.name << " at " << rate << " Hz, shape " << (int) shape << ", amplitude " << amplitude;
                        }
                    }
            }
}

// A node is prepared again whenever the oversampling factor changes, under a running chain:
// whatever the rate, it starts at its resting point, so silence in stays silence out (the
// fuzz stages used to charge their coupling networks for longer than the warm-up lasts at
// high rates, and the rest of the charging came out as a thump).
TEST (CircuitNodes, PreparedAtAnyOversampledRateSilenceStaysSilent)
{
    // Block size grows with the rate, so a block covers the same time at each factor: 16x means
    // 768 kHz in blocks of 4096. The limit of 3.16e-5 is -90 dB and applies from the very first
    // sample, where a charging transient would show.
    for (const auto& type : nodeTypes())
        for (const auto& settings : type.extremes)
            for (int factor : { 1, 2, 4, 8, 16 })
            {
                const auto rate = 48000.0 * factor;
                auto node = type.create();
                apply (*node, settings);
                node->prepare (rate, 256 * factor);
                const std::vector<float> silence ((size_t) (rate * 0.2), 0.0f);
                for (const auto& ch : kztest::run (*node, { silence, silence }, 256 * factor))
                    ASSERT_LT (kztest::peak (ch), 3.1622777e-5f) << type.name << " at " << factor << "x";
            }
}

// Puts a NaN in one channel and an infinity in the other, then runs a normal sine without
// preparing again, so the node has to recover by itself. The output of the bad block is not
// checked.
TEST (CircuitNodes, NonFiniteInputDoesNotSilenceANodeForGood)
{
    for (const auto& type : nodeTypes())
    {
        SCOPED_TRACE (type.name);
        auto node = type.create();
        node->prepare (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 10, std::numeric_limits<float>::infinity());
        node->process (buffer);

        // The default level of 0.3 is about -10.5 dB, well above the gate's default threshold of
        // -35 dB. The peak is taken after 4800 samples, which leaves 100 ms for recovery and for
        // ramps and envelopes to settle.
        const auto y = kztest::runMono (*node, kztest::sine (1000.0, 48000.0, type.audibleLevel, 9600), 256);
        EXPECT_TRUE (kztest::allFinite (y));
        EXPECT_GT (kztest::peak (y, 4800), 0.01f);
    }
}

// The later prepare asks for a lower rate and a smaller block than the first one, so the memory
// taken then must be enough for it.
TEST (CircuitNodes, ProcessRampsAndRepeatedPrepareDoNotAllocate)
{
    for (const auto& type : nodeTypes())
    {
        SCOPED_TRACE (type.name);
        auto node = type.create();
        node->prepare (96000.0, 1024);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, std::sin ((float) i * 0.1f));

        // Created after the node, its first prepare and the buffer, whose allocations are allowed
        // and must not be counted.
        kztest::AllocationCounter counter;
        node->process (buffer);
        for (const auto& settings : type.extremes) // every parameter moves, so every ramp runs
        {
            apply (*node, settings);
            node->process (buffer);
        }
        node->prepare (48000.0, 512); // the graph may prepare again on the audio thread with less
        node->process (buffer);
        EXPECT_EQ (counter.count(), 0u);
    }
}

// Asks for exact equality, not closeness: both channels must take the same arithmetic path and
// ramp values as a mono run. A ramp advanced once per channel instead of once per sample would
// fail here.
TEST (CircuitNodes, StereoWithEqualChannelsEqualsMono)
{
    const auto x = kztest::sine (196.0, 48000.0, 0.4, 4000);

    for (const auto& type : nodeTypes())
        for (const auto& settings : type.extremes)
        {
            SCOPED_TRACE (type.name);
            auto mono = type.create(), stereo = type.create();
            mono->prepare (48000.0, 512);
            stereo->prepare (48000.0, 512);
            apply (*mono, settings); // changed after prepare, so the ramps run too
            apply (*stereo, settings);

            const auto m = kztest::runMono (*mono, x, 300);
            const auto s = kztest::run (*stereo, { x, x }, 300);
            EXPECT_EQ (s[0], m);
            EXPECT_EQ (s[1], m);
        }
}

// One node is prepared for 64 samples and given 2048 at once, the other is prepared for 2048 and
// given 64 at a time. Their outputs must agree within 1e-4, so neither the split nor the prepared
// size may shape the sound.
TEST (CircuitNodes, BlocksLongerThanPreparedAreProcessedInPieces)
{
    const auto x = kztest::sine (196.0, 48000.0, 0.4, 2048);

    for (const auto& type : nodeTypes())
    {
        SCOPED_TRACE (type.name);
        auto small = type.create(), large = type.create();
        small->prepare (48000.0, 64);
        large->prepare (48000.0, 2048);
        const auto a = kztest::runMono (*small, x, 2048);
        const auto b = kztest::runMono (*large, x, 64);
        EXPECT_TRUE (kztest::allFinite (a));
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1.0e-4f) << i;
    }
}

// Goes through processNode, which looks at the on_off switch, rather than calling process
// directly.
TEST (CircuitNodes, SwitchedOffLeavesTheBufferAlone)
{
    for (const auto& type : nodeTypes())
    {
        auto node = type.create();
        node->prepare (48000.0, 256);
        setParameter (*node, "on_off", 0.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample (0, i, std::sin ((float) i * 0.05f));
            // This ramp climbs to 255, far over full scale, so clipping or gain applied by mistake
            // would change it.
            buffer.setSample (1, i, (float) i);
        }
        // The copy has its own samples, so it keeps the input whatever the node does to buffer.
        juce::AudioBuffer<float> original (buffer);
        node->processNode (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << type.name;
    }
}
