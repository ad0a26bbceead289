#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kvb
{
class PresetManager;
}

/** One preset found by a search: its key in the preset manager's list and its score. */
struct PresetSearchHit
{
    std::int32_t key = 0;
    float score = 0.0f;
};

/** Where a word of the dictionary stands in one preset: the field (0 name, 1 vendor,
    2 category) and the word's first position among the words of that field. */
struct WordOccurrence
{
    std::int32_t wordId = 0;
    std::int32_t field = 0;
    std::int32_t position = 0;
};

/** A typo-tolerant word index over the name, vendor and category of presets.

    A word is a run of ASCII letters, digits, '&', '+' and '-', lowercased; every other byte
    (including every byte of a non-ASCII character) separates words. Each query word is scored
    once against every distinct word (prefix, suffix and inner matches, and a bounded edit
    distance for words of similar length), then every preset is scored from those results: a
    hit must match every query word, and words found in the reverse order cost a little.

    Temporary arrays of building and querying come from a scratch arena that is rewound
    after each field and at each query, so neither allocates per word beyond the dictionary.
    Not thread-safe; the search window uses it on the message thread. */
class PresetSearchIndex
{
public:
    /** The hits of the last query, best first; valid until the next query or reset. */
    struct Hits
    {
        const PresetSearchHit* data = nullptr;
        int count = 0;

        const PresetSearchHit* begin() const noexcept { return data; }
        const PresetSearchHit* end() const noexcept { return data + count; }
        int size() const noexcept { return count; }
        const PresetSearchHit& operator[] (int i) const noexcept { return data[i]; }
    };

    /** An empty index, reset for 100 presets. */
    PresetSearchIndex();
    ~PresetSearchIndex();

    /** Empties the index (keeping its capacities), sets the default weights (1, 1, 1) and
        threshold base (0.1), makes room for the expected number of presets and gives the
        scratch arena 16384 bytes. */
    void reset (int expectedPresets);

    /** Indexes one preset from the UTF-8 bytes of its three fields. */
    void addPreset (std::int32_t key, std::string_view name, std::string_view vendor, std::string_view category);

    /** The presets matching every word of the text, best first. Texts of more than
        maxQueryBytes bytes, or without words, give no hits. */
    Hits query (std::string_view text);

    /** Sets the scratch arena's size in bytes (and rewinds it). */
    void setArenaSize (std::size_t numBytes);

    int getNumWords() const noexcept { return (int) wordSpans.size(); }
    int getNumEntries() const noexcept { return (int) entries.size(); }

    /** The lowercased bytes of a dictionary word. */
    std::string_view getWord (int wordId) const noexcept;

    /** The occurrences of the index-th entry, sorted by word id and field. */
    std::vector<WordOccurrence> getOccurrences (int entryIndex) const;
    std::int32_t getEntryKey (int entryIndex) const noexcept { return entries[(size_t) entryIndex].key; }

    /** The score of a query word against a dictionary word (both lowercased words), without
        the letter-mask gate of queries. */
    static float scoreWordPair (std::string_view queryWord, std::string_view word);

    /** Weights of the fields: 0 name, 1 vendor, 2 category. */
    float fieldWeights[3] = { 1.0f, 1.0f, 1.0f };

    /** The acceptance threshold is this raised to the number of query words. */
    float thresholdBase = 0.1f;

    static constexpr int maxQueryBytes = 100;
    static constexpr std::size_t defaultArenaBytes = 16384;

private:
    struct Span
    {
        std::uint32_t start = 0, end = 0;
        std::uint32_t size() const noexcept { return end - start; }
    };

    struct Entry
    {
        std::int32_t key = 0;
        std::uint32_t first = 0, count = 0; // range in the occurrence pool
    };

    /** A query word prepared for scoring: its bytes, letter mask and bigram table. */
    struct QueryWord
    {
        const unsigned char* bytes = nullptr;
        int length = 0;
        std::uint32_t mask = 0;
        std::uint32_t bigrams[32] = {};

        void prepare (const unsigned char* text, int numBytes) noexcept;
        int countBigramHits (const unsigned char* word, int wordLength) const noexcept;
    };

    static float scoreWord (const QueryWord& q, const unsigned char* w, int wordLength) noexcept;
    static float scoreContainment (const QueryWord& q, const unsigned char* w, int wordLength) noexcept;
    static int editDistance (const unsigned char* a, int aLength, const unsigned char* b, int bLength,
                             int& commonPrefix, int& commonSuffix) noexcept;

    /** Scores every entry for query word k from the per-word scores. */
    void scoreEntries (int k, const float* wordScores, PresetSearchHit* records, std::int32_t* orderRecords) const noexcept;

    /** Carves 4-byte aligned room from the arena; nullptr when it does not fit. */
    void* allocate (std::size_t numBytes) noexcept;

    /** Splits the arena bytes into words (lowercasing them in place); the spans go into the
        arena too. Returns the number of words, or -1 when the table does not fit. */
    int splitWords (unsigned char* text, int length, Span*& spans) noexcept;

    int findOrAddWord (const unsigned char* bytes, int length);
    void growLookup();

    std::vector<unsigned char> wordText;
    std::vector<std::uint32_t> wordMasks;
    std::vector<Span> wordSpans;
    std::vector<std::int32_t> lookup; // open addressing: word id + 1, 0 when free
    std::vector<Entry> entries;
    std::vector<WordOccurrence> occurrences;
    std::vector<WordOccurrence> pendingOccurrences;

    std::vector<std::uint32_t> arena; // words, so every carve is 4-byte aligned
    std::size_t arenaSize = 0, arenaFill = 0;
};

/** Rebuilds the index from the manager's preset list (name weight 1.0, vendor 0.9,
    category 1.0, threshold base 0.5) and sizes its arena for every later query. Logs how
    long it took. */
void fillPresetSearchIndex (const kvb::PresetManager& manager, PresetSearchIndex& index);
