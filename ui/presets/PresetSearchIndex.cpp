/*
 * Finds presets by fuzzy word matching over their name, vendor and category. addPreset cuts the
 * fields into lower-case words, stores each different word once and appends the preset's word
 * occurrences. query cuts its text the same way, scores the stored words against each query word
 * and combines the results into one score per preset. Both take scratch memory from one arena,
 * which also holds query's result records, so the next query overwrites them.
 */
#include "ui/presets/PresetSearchIndex.h"
#include "core/PresetManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{
// Bytes from 128 up are not word bytes, so a non-ASCII letter in UTF-8 text separates words.
bool isWordByte (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '&' || c == '+' || c == '-';
}

unsigned char toLower (unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char) (c + ('a' - 'A')) : c;
}

/** 0..25 for the lowercase letters, 31 for every other byte. */
int letterClass (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? c - 'a' : 31;
}

// Sets one bit per letter class present; digits, "&", "+" and "-" share bit 31. Words whose masks
// have no common bit share no byte, so query skips scoring them.
std::uint32_t letterMask (const unsigned char* w, int length) noexcept
{
    std::uint32_t mask = 0;
    for (int i = 0; i < length; ++i)
        mask |= 1u << letterClass (w[i]);
    return mask;
}

/** The first place at which the needle stands in the haystack, or -1. */
int findFirst (const unsigned char* haystack, int haystackLength, const unsigned char* needle, int needleLength) noexcept
{
    for (int j = 0; j <= haystackLength - needleLength; ++j)
        if (std::memcmp (haystack + j, needle, (size_t) needleLength) == 0)
            return j;
    return -1;
}

std::uint32_t hashBytes (const unsigned char* bytes, int length) noexcept
{
    std::uint32_t hash = 2166136261u;
    for (int i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

constexpr float minimumScore = 0.001f;
} // namespace

//==============================================================================
void PresetSearchIndex::QueryWord::prepare (const unsigned char* text, int numBytes) noexcept
{
    bytes = text;
    length = numBytes;
    mask = letterMask (text, numBytes);
    std::fill (std::begin (bigrams), std::end (bigrams), 0u);

    // The row is the class of the first byte, the bit that of the second: "pad" sets bit 0 in row
    // 15 and bit 3 in row 0.
    for (int i = 0; i + 1 < numBytes; ++i)
        bigrams[letterClass (text[i])] |= 1u << letterClass (text[i + 1]);
}

// Counts the adjacent byte pairs of w whose classes also occur as a pair in the query word. Digits
// may give false hits, but a pair both words share is never missed, so a low count is enough to
// reject a word early.
int PresetSearchIndex::QueryWord::countBigramHits (const unsigned char* w, int wordLength) const noexcept
{
    int hits = 0;
    for (int i = 0; i + 1 < wordLength; ++i)
        if ((bigrams[letterClass (w[i])] & (1u << letterClass (w[i + 1]))) != 0)
            ++hits;
    return hits;
}

//==============================================================================
PresetSearchIndex::PresetSearchIndex()
{
    reset (100);
}

PresetSearchIndex::~PresetSearchIndex() = default;

void PresetSearchIndex::reset (int expectedPresets)
{
    wordText.clear();
    wordMasks.clear();
    wordSpans.clear();
    entries.clear();
    occurrences.clear();

    fieldWeights[0] = fieldWeights[1] = fieldWeights[2] = 1.0f;
    thresholdBase = 0.1f;

    entries.reserve ((size_t) std::max (0, expectedPresets));
    occurrences.reserve ((size_t) std::max (0, expectedPresets) * 8);
    wordText.reserve (8000);
    wordMasks.reserve (1000);
    wordSpans.reserve (1000);

    if (lookup.size() < 2048)
        lookup.resize (2048);
    // Zero marks a free slot, so ids are stored as id + 1. The size starts at 2048 and only
    // doubles, because the "& mask" probing needs a power of two.
    std::fill (lookup.begin(), lookup.end(), 0);

    setArenaSize (defaultArenaBytes);
}

// Blocks handed out earlier must not be used afterwards: the storage may move, and filling starts
// again at 0.
void PresetSearchIndex::setArenaSize (std::size_t numBytes)
{
    arena.resize ((numBytes + 3) / 4);
    arenaSize = numBytes;
    arenaFill = 0;
}

// Hands out the next arena block, or null when it does not fit; room comes back only when
// arenaFill is set back. Sizes round up to multiples of 4, so 5 bytes take 8.
void* PresetSearchIndex::allocate (std::size_t numBytes) noexcept
{
    const auto rounded = (numBytes + 3) & ~(std::size_t) 3;
    if (rounded > arenaSize - arenaFill)
        return nullptr;

    auto* p = reinterpret_cast<unsigned char*> (arena.data()) + arenaFill;
    arenaFill += rounded;
    return p;
}

std::string_view PresetSearchIndex::getWord (int wordId) const noexcept
{
    const auto& s = wordSpans[(size_t) wordId];
    return { reinterpret_cast<const char*> (wordText.data()) + s.start, s.size() };
}

std::vector<WordOccurrence> PresetSearchIndex::getOccurrences (int entryIndex) const
{
    const auto& e = entries[(size_t) entryIndex];
    return { occurrences.begin() + e.first, occurrences.begin() + e.first + e.count };
}

// Lower-cases the words in place and writes their half-open byte ranges to arena memory: "Big-Pad
// 2" gives [0, 7) and [8, 9). Returns -1 when the spans do not fit.
int PresetSearchIndex::splitWords (unsigned char* text, int length, Span*& spans) noexcept
{
    // A word needs at least one byte and one separator, so this many spans always suffice.
    const int maxWords = (length + 1) / 2;
    spans = static_cast<Span*> (allocate ((size_t) maxWords * sizeof (Span)));
    if (spans == nullptr && maxWords > 0)
        return -1;

    int numWords = 0;
    for (int i = 0; i < length;)
    {
        if (! isWordByte (text[i]))
        {
            ++i;
            continue;
        }

        const int start = i;
        for (; i < length && isWordByte (text[i]); ++i)
            text[i] = toLower (text[i]);

        spans[numWords++] = { (std::uint32_t) start, (std::uint32_t) i };
    }

    return numWords;
}

//==============================================================================
void PresetSearchIndex::growLookup()
{
    // A word's slot depends on the table size, so each is hashed again. Stored words all differ,
    // so no bytes need comparing.
    std::vector<std::int32_t> bigger (lookup.size() * 2, 0);
    const auto mask = bigger.size() - 1;

    for (auto id : lookup)
    {
        if (id == 0)
            continue;

        const auto& s = wordSpans[(size_t) id - 1];
        auto slot = hashBytes (wordText.data() + s.start, (int) s.size()) & mask;
        while (bigger[slot] != 0)
            slot = (slot + 1) & mask;
        bigger[slot] = id;
    }

    lookup.swap (bigger);
}

int PresetSearchIndex::findOrAddWord (const unsigned char* bytes, int length)
{
    // Keeps at least half of the slots free, so the probing loop below always reaches a free slot
    // and ends. With 2048 slots, the table doubles once 1024 words are stored.
    if ((wordSpans.size() + 1) * 2 > lookup.size())
        growLookup();

    const auto mask = lookup.size() - 1;
    auto slot = hashBytes (bytes, length) & mask;

    for (; lookup[slot] != 0; slot = (slot + 1) & mask)
    {
        const auto& s = wordSpans[(size_t) lookup[slot] - 1];
        if ((int) s.size() == length && std::memcmp (wordText.data() + s.start, bytes, (size_t) length) == 0)
            return lookup[slot] - 1;
    }

    const auto id = (int) wordSpans.size();
    const auto start = (std::uint32_t) wordText.size();
    wordText.insert (wordText.end(), bytes, bytes + length);
    wordSpans.push_back ({ start, (std::uint32_t) wordText.size() });
    wordMasks.push_back (letterMask (bytes, length));
    lookup[slot] = id + 1;
    return id;
}

// Appends one entry and its contiguous run of occurrences. A field whose copy or spans do not fit
// in the arena adds no words, yet the entry is still made. A repeated key makes a second entry.
void PresetSearchIndex::addPreset (std::int32_t key, std::string_view name, std::string_view vendor, std::string_view category)
{
    pendingOccurrences.clear();
    const std::string_view fields[] = { name, vendor, category };

    for (int field = 0; field < 3; ++field)
    {
        const auto mark = arenaFill;
        const auto& source = fields[field];

        if (auto* copy = static_cast<unsigned char*> (allocate (source.size())))
        {
            std::memcpy (copy, source.data(), source.size());
            Span* spans = nullptr;
            const int numWords = splitWords (copy, (int) source.size(), spans);

            for (int position = 0; position < numWords; ++position)
            {
                const auto id = findOrAddWord (copy + spans[position].start, (int) spans[position].size());
                pendingOccurrences.push_back ({ id, field, position });
            }
        }

        arenaFill = mark;
    }

    // Sorted by (word, field, position): the first of each (word, field) run has the smallest position.
    std::sort (pendingOccurrences.begin(), pendingOccurrences.end(),
               [] (const WordOccurrence& a, const WordOccurrence& b)
               {
                   if (a.wordId != b.wordId)
                       return a.wordId < b.wordId;
                   if (a.field != b.field)
                       return a.field < b.field;
                   return a.position < b.position;
               });

    Entry entry;
    entry.key = key;
    entry.first = (std::uint32_t) occurrences.size();

    for (size_t i = 0; i < pendingOccurrences.size(); ++i)
    {
        // The name "Bass Bass" leaves one occurrence, at position 0; a word in both name and
        // category keeps one for each.
        const auto& o = pendingOccurrences[i];
        if (i > 0 && o.wordId == pendingOccurrences[i - 1].wordId && o.field == pendingOccurrences[i - 1].field)
            continue;
        occurrences.push_back (o);
    }

    entry.count = (std::uint32_t) occurrences.size() - entry.first;
    entries.push_back (entry);
}

//==============================================================================
int PresetSearchIndex::editDistance (const unsigned char* a, int aLength, const unsigned char* b, int bLength,
                                     int& commonPrefix, int& commonSuffix) noexcept
{
    // Strips the shared ends, then takes the Levenshtein distance of the rest. If the prefix uses
    // up one word, the suffix stays 0: "bass" and "basses" give distance 2, prefix 4, suffix 0.
    commonPrefix = 0;
    commonSuffix = 0;

    while (aLength > 0 && bLength > 0 && *a == *b)
    {
        ++a, ++b, --aLength, --bLength;
        ++commonPrefix;
    }

    if (aLength == 0)
        return bLength;
    if (bLength == 0)
        return aLength;

    while (aLength > 0 && bLength > 0 && a[aLength - 1] == b[bLength - 1])
    {
        --aLength, --bLength;
        ++commonSuffix;
    }

    if (aLength == 0)
        return bLength;
    if (bLength == 0)
        return aLength;

    // The row has 16 entries, so only the first 15 bytes of each differing middle are compared.
    aLength = std::min (aLength, 15);
    bLength = std::min (bLength, 15);

    int row[16];
    for (int j = 0; j <= bLength; ++j)
        row[j] = j;

    for (int i = 1; i <= aLength; ++i)
    {
        int diagonal = row[0];
        row[0] = i;

        for (int j = 1; j <= bLength; ++j)
        {
            const int above = row[j];
            row[j] = std::min ({ above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }

    return row[bLength];
}

// Scores a word that contains the whole query word: 1 when equal, less for each extra byte, and
// less again when the match is at the end or in the middle. For "pad", "pads" gives 1 / 1.02 =
// 0.98, "keypad" 1 / 1.08 = 0.93 and "ipads" 1 / 1.10 = 0.91.
float PresetSearchIndex::scoreContainment (const QueryWord& q, const unsigned char* w, int wordLength) noexcept
{
    if (q.countBigramHits (w, wordLength) + 1 < q.length)
        return 0.0f;

    const int j = findFirst (w, wordLength, q.bytes, q.length);
    if (j < 0)
        return 0.0f;

    const int d = wordLength - q.length;
    float x = 1.0f + 0.02f * (float) d;
    if (j == d && j > 0)
        x += 0.02f;
    if (j > 0 && j < d)
        x += 0.06f;
    return 1.0f / x;
}

// The two lengths choose the test. A query word of up to 3 bytes must be contained in the stored
// word. For longer ones, say 6 bytes, a stored word of up to 4 bytes must stand inside the query
// word, one of 5 to 9 is compared by edit distance, and one of 10 or more must contain the query
// word.
float PresetSearchIndex::scoreWord (const QueryWord& q, const unsigned char* w, int wordLength) noexcept
{
    const int lq = q.length;

    if (lq <= 3)
        return wordLength < lq ? 0.0f : scoreContainment (q, w, wordLength);

    if (wordLength > lq + 3)
        return scoreContainment (q, w, wordLength);

    if (wordLength <= lq - 2)
    {
        // A clearly shorter dictionary word standing inside the query word.
        if (! (wordLength >= 3 || (wordLength == 2 && lq <= 5)))
            return 0.0f;
        if (lq > wordLength + 8)
            return 0.0f;
        if (q.countBigramHits (w, wordLength) + 1 < wordLength)
            return 0.0f;

        const int j = findFirst (q.bytes, lq, w, wordLength);
        if (j < 0)
            return 0.0f;

        // Query word "superbass" and stored word "bass" have d = 5 with the match at the end, so
        // the score is 0.7 / 1.12 = 0.625.
        const int d = lq - wordLength;
        float x = 1.0f + 0.02f * (float) d;
        if (j == d)
            x += 0.02f;
        else if (j > 0 && j < d)
            x += 0.06f;
        return (wordLength >= 4 ? 0.7f : 0.6f) / x;
    }

    // Similar lengths: a bounded edit distance, forgiven a little for shared ends.
    if (q.countBigramHits (w, wordLength) + 4 < lq)
        return 0.0f;

    if (wordLength == lq && std::memcmp (q.bytes, w, (size_t) lq) == 0)
        return 1.0f;

    int prefix = 0, suffix = 0;
    const int distance = editDistance (q.bytes, lq, w, wordLength, prefix, suffix);
    if (distance >= lq)
        return 0.0f;

    // Shared ends shrink the distance. "strngs" against "strings" has distance 1, prefix 3 and
    // suffix 3, so d = 4 / 4.75 * 4 / 4.375 = 0.77 and the score is 1 - 0.77 / 7 = 0.89.
    float d = (float) distance;
    if (prefix > 0)
        d = d * 4.0f / (0.25f * (float) prefix + 4.0f);
    if (suffix > 0)
        d = d * 4.0f / (0.125f * (float) suffix + 4.0f);

    // Because of this cut, a non-zero score from the edit distance is at least 0.5.
    if (2.0f * d > (float) wordLength)
        return 0.0f;

    return 1.0f - d / (float) wordLength;
}

float PresetSearchIndex::scoreWordPair (std::string_view queryWord, std::string_view word)
{
    QueryWord q;
    q.prepare (reinterpret_cast<const unsigned char*> (queryWord.data()), (int) queryWord.size());
    return scoreWord (q, reinterpret_cast<const unsigned char*> (word.data()), (int) word.size());
}

//==============================================================================
void PresetSearchIndex::scoreEntries (int k, const float* wordScores, PresetSearchHit* records, std::int32_t* orderRecords) const noexcept
{
    // Folds the scores of query word k into the records. Word 0 sets them and later words multiply
    // them, so an entry must match every query word to keep its score. Calls must therefore run
    // upwards from k = 0. Here record.key holds the entry index.
    for (size_t e = 0; e < entries.size(); ++e)
    {
        const auto& entry = entries[e];
        const auto* occ = occurrences.data() + entry.first;

        float sum = 0.0f, best = 0.0f;
        std::int32_t bestPosition = 0;

        for (std::uint32_t i = 0; i < entry.count; ++i)
        {
            const float g = wordScores[occ[i].wordId];
            if (g <= 0.0f)
                continue;

            const float weighted = g * fieldWeights[occ[i].field];
            sum += weighted;
            if (weighted > best)
            {
                best = weighted;
                bestPosition = occ[i].position;
            }
        }

        float value = 0.0f;
        if (sum >= minimumScore)
        {
            // The best match dominates, as the sum adds less than 0.125. One exact match of weight
            // 1 gives 0.5 * 0.125 + 1 = 1.0625; in an entry with 4 occurrences this becomes 1.0625
            // / 1.02 = 1.04.
            value = sum / (sum + 1.0f) * 0.125f + best;
            if (entry.count > 1)
                value *= 1.0f / ((float) entry.count * 0.005f + 1.0f);
        }

        auto& record = records[e];
        auto* order = orderRecords + 2 * e;

        if (k == 0)
        {
            record = { (std::int32_t) e, value };
            order[0] = bestPosition;
            order[1] = 0;
            continue;
        }

        if (record.score < minimumScore)
            continue;

        if (sum < minimumScore || value < minimumScore)
        {
            record.score = 0.0f;
            continue;
        }

        // order[0] holds the position last matched and order[1] counts the steps backwards, for
        // which query later lowers the score: one step divides it by 1.1.
        if (bestPosition < order[0])
        {
            ++order[1];
            order[0] = bestPosition;
        }

        record.score *= value;
    }
}

// Returns the matches, best first. Text longer than maxQueryBytes, text without words and an arena
// too small for the scratch data all give no hits.
PresetSearchIndex::Hits PresetSearchIndex::query (std::string_view text)
{
    arenaFill = 0;

    if (text.size() > (size_t) maxQueryBytes)
        return {};

    auto* copy = static_cast<unsigned char*> (allocate (text.size()));
    if (copy == nullptr && ! text.empty())
        return {};
    if (! text.empty())
        std::memcpy (copy, text.data(), text.size());

    Span* spans = nullptr;
    const int numQueryWords = splitWords (copy, (int) text.size(), spans);
    if (numQueryWords < 0)
        return {};

    const auto numWords = wordSpans.size();
    const auto numEntries = entries.size();

    auto* wordScores = static_cast<float*> (allocate (numWords * sizeof (float)));
    auto* records = static_cast<PresetSearchHit*> (allocate (numEntries * sizeof (PresetSearchHit)));
    auto* orderRecords = static_cast<std::int32_t*> (allocate (numEntries * 2 * sizeof (std::int32_t)));

    if ((wordScores == nullptr && numWords > 0) || (records == nullptr && numEntries > 0)
        || (orderRecords == nullptr && numEntries > 0))
        return {};

    std::fill (wordScores, wordScores + numWords, 0.0f);
    std::fill (records, records + numEntries, PresetSearchHit {});
    std::fill (orderRecords, orderRecords + 2 * numEntries, 0);

    for (int k = 0; k < numQueryWords; ++k)
    {
        QueryWord q;
        q.prepare (copy + spans[k].start, (int) spans[k].size());

        for (size_t w = 0; w < numWords; ++w)
        {
            const auto& s = wordSpans[w];
            wordScores[w] = (wordMasks[w] & q.mask) != 0 ? scoreWord (q, wordText.data() + s.start, (int) s.size()) : 0.0f;
        }

        scoreEntries (k, wordScores, records, orderRecords);
    }

    if (numQueryWords > 1)
        for (size_t e = 0; e < numEntries; ++e)
            if (const auto inversions = orderRecords[2 * e + 1]; inversions > 0)
                records[e].score *= 1.0f / (0.1f * (float) inversions + 1.0f);

    // Scores are products over the query words, so the threshold is too: with a base of 0.5, three
    // words need 0.125.
    float threshold = thresholdBase;
    for (int k = 1; k < numQueryWords; ++k)
        threshold *= thresholdBase;

    std::sort (records, records + numEntries,
               [] (const PresetSearchHit& a, const PresetSearchHit& b) { return a.score > b.score; });

    // The records turn into hits in place: entry index becomes the preset key.
    int count = 0;
    for (size_t e = 0; e < numEntries && numQueryWords > 0; ++e)
    {
        // The records are sorted, so the first one below the threshold ends the list. count never
        // passes e, so no unread record is overwritten.
        if (! (records[e].score >= threshold))
            break;
        records[count++] = { entries[(size_t) records[e].key].key, records[e].score };
    }

    return { records, count };
}

//==============================================================================
void fillPresetSearchIndex (const kvb::PresetManager& manager, PresetSearchIndex& index)
{
    juce::Logger::writeToLog ("Initializing preset search database...");

    const auto& presets = manager.getPresetList();
    // Must come before the settings below, because reset puts back the default weights and
    // threshold base.
    index.reset ((int) presets.size());
    index.fieldWeights[0] = 1.0f;
    index.fieldWeights[1] = 0.9f;
    index.fieldWeights[2] = 1.0f;
    index.thresholdBase = 0.5f;

    const auto started = std::chrono::steady_clock::now();

    for (const auto& [key, preset] : presets)
    {
        const auto bytes = [] (const juce::String& s) { return std::string_view (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
        index.addPreset (key, bytes (preset->name), bytes (preset->vendor), bytes (preset->category));
    }

    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - started);
    char milliseconds[32];
    std::snprintf (milliseconds, sizeof (milliseconds), "%g", (double) elapsed.count() / 1000000.0);
    juce::Logger::writeToLog ("Finished scanning preset database in " + juce::String (milliseconds) + " milliseconds");

    // Room for any later query: its text and word table, a score per word and the records per entry.
    index.setArenaSize (((size_t) index.getNumWords() + 6 * (size_t) index.getNumEntries() + 768) * 4);
}
