/*
 * Pins down how the preset search index splits text into words, scores a query word against an
 * indexed word, combines those into a score per preset and orders the hits. Most tests fill an
 * index by hand and compare scores with worked numbers. The last two fill it from a preset manager
 * through fillPresetSearchIndex and check the keys, weights, log output and arena size that
 * result. Filling comes before querying, and an arena size computed from word and entry counts has
 * to follow the last added preset.
 */
#include "ui/presets/PresetSearchIndex.h"
#include "core/PresetManager.h"
#include "support/LogCapture.h"
#include "unit/presets/PresetTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>

namespace
{
static_assert (std::is_same_v<decltype (PresetSearchIndex::scoreWordPair ("a", "b")), float>);
static_assert (std::is_same_v<decltype (PresetSearchHit::score), float>);

constexpr float tolerance = 0.00005f; // the worked values are given to four decimals

struct WordCase
{
    const char* query;
    const char* word;
    float expected;
};

TEST (PresetSearchIndex, WordScoresOfTheWorkedExamples)
{
    // Argument order matters: the query comes first, the indexed word second. The expected
    // quotients fit a divisor of 1 plus 0.02 per letter of length difference, plus 0.02 for a
    // match at the end or 0.06 for one inside. So "drive" in "overdrivetone" gives 1 + 8 * 0.02 +
    // 0.06 = 1.22. Being a prefix is not enough for that rule: "muff" against "muffin" would give
    // 1 / 1.04, yet 0.7333 is expected.
    const WordCase cases[] = {
        { "fuz", "fuzz", 0.9804f },        // prefix: 1 / 1.02
        { "uzz", "fuzz", 0.9615f },        // suffix: 1 / 1.04
        { "a", "tape", 0.8929f },          // inside: 1 / 1.12
        { "fuzz", "fuzz", 1.0f },
        { "fuzzz", "fuzz", 0.8f },         // one extra letter after a common prefix of four
        { "muff", "muffin", 0.7333f },
        { "drvie", "drive", 0.6552f },     // transposition inside a common prefix and suffix
        { "distortion", "dist", 0.625f },  // clearly shorter word at the start: 0.7 / 1.12
        { "fzz", "fuzz", 0.0f },           // too few shared letter pairs
        { "bass", "boost", 0.0f },
        { "fuzz", "fu", 0.6f / 1.04f },    // a two-letter word starting the query
        { "fuzzes", "fu", 0.0f },          // two letters only match a query of at most five
        { "overdrive", "drive", 0.7f / 1.10f }, // shorter word ending the query
        { "overdrivetone", "drive", 0.7f / 1.22f }, // shorter word inside the query
    };

    for (const auto& c : cases)
        EXPECT_NEAR (PresetSearchIndex::scoreWordPair (c.query, c.word), c.expected, tolerance)
            << c.query << " against " << c.word;

    // Exact equality on purpose: the tolerance above would also accept a value slightly below 1.
    EXPECT_EQ (PresetSearchIndex::scoreWordPair ("fuzz", "fuzz"), 1.0f);
}

/** The two presets of the worked examples, filled the way the search window fills them. */
struct TwoPresets
{
    TwoPresets()
    {
        index.reset (2);
        index.fieldWeights[1] = 0.9f;
        index.thresholdBase = 0.5f;
        index.addPreset (10, "Fuzz Lead", "Factory", "Lead");
        index.addPreset (1000000, "Lead Fuzz", "User", "Lead");
        // Must follow both addPreset calls because it reads their counts: 4 distinct words and 2
        // entries give (4 + 12 + 768) * 4 = 3136 bytes.
        index.setArenaSize (((size_t) index.getNumWords() + 6 * (size_t) index.getNumEntries() + 768) * 4);
    }

    // Returns -1 when the key is not among the hits, so a missing preset cannot be mistaken for a
    // low score.
    float scoreOf (std::string_view text, std::int32_t key)
    {
        for (const auto& hit : index.query (text))
            if (hit.key == key)
                return hit.score;
        return -1.0f;
    }

    PresetSearchIndex index;
};

TEST (PresetSearchIndex, PresetScoresOfTheWorkedExamples)
{
    TwoPresets p;

    EXPECT_NEAR (p.scoreOf ("fuzz", 10), 1.0417f, tolerance);
    EXPECT_NEAR (p.scoreOf ("fuzz", 1000000), 1.0417f, tolerance);

    const auto inOrder = p.index.query ("fuzz lead");
    ASSERT_EQ (inOrder.size(), 2);
    EXPECT_EQ (inOrder[0].key, 10);
    EXPECT_NEAR (inOrder[0].score, 1.1063f, tolerance);
    EXPECT_EQ (inOrder[1].key, 1000000);
    // The same two words in swapped order cost a factor of about 1.1: 1.1063 / 1.0058.
    EXPECT_NEAR (inOrder[1].score, 1.0058f, tolerance); // one inversion

    const auto reversed = p.index.query ("Lead FUZZ");
    ASSERT_EQ (reversed.size(), 2);
    EXPECT_EQ (reversed[0].key, 1000000);
    EXPECT_NEAR (reversed[0].score, 1.1063f, tolerance);
    EXPECT_EQ (reversed[1].key, 10);
    EXPECT_NEAR (reversed[1].score, 1.0058f, tolerance);

    // With s as the weighted word score, the value fits (s / (1 + s) * 0.125 + s) / (1 + 0.005 *
    // occurrences). Each preset has 4 occurrences, hence 1.02. "z" counts as inside "fuzz",
    // although it also ends it: s = 1 / 1.12 = 0.8929, then (0.0590 + 0.8929) / 1.02 = 0.9332.
    EXPECT_NEAR (p.scoreOf ("z", 10), 0.9332f, tolerance);
    // The vendor field weighs 0.9.
    EXPECT_NEAR (p.scoreOf ("factory", 10), (0.9f / 1.9f * 0.125f + 0.9f) / 1.02f, tolerance);
    EXPECT_EQ (p.scoreOf ("factory", 1000000), -1.0f);
}

TEST (PresetSearchIndex, QueriesThatGiveNoHits)
{
    TwoPresets p;

    const std::string padded100 = "fuzz" + std::string (96, ' ');
    EXPECT_EQ (p.index.query (padded100).size(), 2);
    EXPECT_EQ (p.index.query (padded100 + " ").size(), 0); // 101 bytes, though it names a preset

    // The first three contain no word at all. In the last two, "fuzz" or "lead" would match alone,
    // but one unmatched query word drops the preset.
    for (const char* text : { "", "   ", " / // ", "q", "fuzz qqqq", "zzzzzzzzzzzzzzzzzzzzzzzzz lead" })
        EXPECT_EQ (p.index.query (text).size(), 0) << '"' << text << '"';

    PresetSearchIndex empty;
    EXPECT_EQ (empty.query ("fuzz").size(), 0);
}

TEST (PresetSearchIndex, WordsAreAsciiRunsLowercasedAndKeptOncePerField)
{
    PresetSearchIndex index;
    // The hex escape ends at a8 only because "m" is not a hex digit; a letter from a to f there
    // would be read into it.
    index.addPreset (3, "Cr\xc3\xa8me Tone-Boost Tone", "A&B", "tone_2+x");

    // Non-ASCII bytes and '_' split words; '&', '+' and '-' belong to them.
    EXPECT_EQ (index.getNumWords(), 6);
    // Word ids follow first appearance, through name, vendor and category.
    const char* distinct[] = { "cr", "me", "tone-boost", "tone", "a&b", "2+x" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (index.getWord (i), distinct[i]);

    // "tone" stands in the name at position 3 and in the category at 0: one occurrence each.
    const auto occ = index.getOccurrences (0);
    // The argument 0 is the entry's index, not its key 3. Four name words, one vendor word and two
    // category words make 7.
    ASSERT_EQ (occ.size(), 7u);
    EXPECT_EQ (occ[3].wordId, 3);
    EXPECT_EQ (occ[3].field, 0);
    EXPECT_EQ (occ[3].position, 3);
    EXPECT_EQ (occ[4].wordId, 3);
    EXPECT_EQ (occ[4].field, 2);
    EXPECT_EQ (occ[4].position, 0);
    // The strict comparison demands order by word, then field, and also rules out a repeated pair.
    for (size_t i = 1; i < occ.size(); ++i)
        EXPECT_TRUE (occ[i - 1].wordId < occ[i].wordId
                     || (occ[i - 1].wordId == occ[i].wordId && occ[i - 1].field < occ[i].field));
}

TEST (PresetSearchIndex, OccurrenceCountOnlyScalesTheScore)
{
    PresetSearchIndex index;
    index.thresholdBase = 0.5f;

    // Builds 20 distinct words, "fuzz" and "wa" to "ws", against 5 in the other preset.
    std::string many = "fuzz";
    for (int i = 0; i < 19; ++i)
        many += " w" + std::string (1, (char) ('a' + i));
    index.addPreset (1, "fuzz b c d e", "", "");
    index.addPreset (2, many, "", "");

    const auto hits = index.query ("fuzz");
    ASSERT_EQ (hits.size(), 2);
    float five = 0, twenty = 0;
    for (const auto& h : hits)
        (h.key == 1 ? five : twenty) = h.score;

    // Multiplying by 1.025 and 1.1 undoes the damping by occurrence count; what remains must be
    // equal.
    EXPECT_NEAR (five * (5 * 0.005f + 1.0f), twenty * (20 * 0.005f + 1.0f), 1.0e-6f);
}

TEST (PresetSearchIndex, FillingReadsTheManagersListAndLogs)
{
    kztest::TreeProcessor processor;
    kvb::PresetManager manager (processor.tree);
    auto state = kztest::FakeChain::makeState (0.0);

    auto fuzz = manager.addPreset (kvb::Preset ("Fuzz Lead", "Factory", state.get(), "Lead", {}));
    auto user = manager.addPreset (kvb::Preset ("Lead Fuzz", "User", state.get(), "Lead", {}));

    // Whatever is not the first preset is taken as the user one, which holds only while the
    // manager lists just these two.
    int fuzzKey = -1, userKey = -1;
    for (const auto& [key, p] : manager.getPresetList())
        (p == fuzz ? fuzzKey : userKey) = key;
    ASSERT_EQ (userKey, kvb::PresetManager::userVendorBaseKey);

    kztest::LogCapture log;
    PresetSearchIndex index;
    fillPresetSearchIndex (manager, index);

    EXPECT_TRUE (log.contains ("Initializing preset search database..."));
    // Cuts the line out of the joined log and looks it up as a whole message, so text before
    // "Finished scanning" in that message gives -1.
    const auto finished = log.messages.indexOf (log.messages.joinIntoString ("\n")
                                                     .fromFirstOccurrenceOf ("Finished scanning", true, false)
                                                     .upToFirstOccurrenceOf ("\n", false, false));
    ASSERT_GE (finished, 0);
    const auto elapsed = log.messages[finished].fromFirstOccurrenceOf ("database in ", false, false)
                                               .upToLastOccurrenceOf (" milliseconds", false, false);
    EXPECT_TRUE (log.messages[finished].endsWith (" milliseconds"));
    // The letter e and the signs allow scientific notation. The emptiness check is needed because
    // containsOnly accepts an empty string.
    EXPECT_TRUE (elapsed.containsOnly ("0123456789.e+-") && elapsed.isNotEmpty()) << elapsed;
    EXPECT_EQ (index.getNumEntries(), 2);
    EXPECT_FLOAT_EQ (index.fieldWeights[0], 1.0f);
    EXPECT_FLOAT_EQ (index.fieldWeights[1], 0.9f);
    EXPECT_FLOAT_EQ (index.fieldWeights[2], 1.0f);
    EXPECT_FLOAT_EQ (index.thresholdBase, 0.5f);

    const auto hits = index.query ("fuzz lead");
    ASSERT_EQ (hits.size(), 2);
    EXPECT_EQ (hits[0].key, fuzzKey);
    EXPECT_EQ (hits[1].key, userKey);
}

TEST (PresetSearchIndex, ArenaSizedByFillingHoldsEveryQuery)
{
    kztest::TreeProcessor processor;
    kvb::PresetManager manager (processor.tree);
    auto state = kztest::FakeChain::makeState (0.0);

    // Many distinct words and entries: the query's per-word and per-entry arrays outgrow
    // the 16384 bytes of a reset.
    for (int i = 0; i < 3000; ++i)
        manager.addPreset (kvb::Preset ("Tone " + juce::String::toHexString (i * 7919), "Vendor" + juce::String (i % 13),
                                        state.get(), "Cat" + juce::String (i % 17), {}));

    PresetSearchIndex index;
    fillPresetSearchIndex (manager, index);
    EXPECT_GT (index.getNumWords(), 3000);

    // Exactly 100 bytes, the longest query still searched.
    const std::string longest = "tone " + std::string (95, 'x');
    EXPECT_EQ (index.query ("tone").size(), 3000);
    EXPECT_EQ (index.query (longest).size(), 0);
    // 49 one-letter words in 97 bytes, so many query words pass the length limit. No indexed word
    // contains "g", hence no hits.
    EXPECT_EQ (index.query ("a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v w").size(), 0);
}
} // namespace
