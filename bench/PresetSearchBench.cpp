/*
 * Times three operations on a preset list of 10,000 entries: filling a PresetSearchIndex from a
 * PresetManager, querying the filled index, and adding ready-made presets to a manager. The two
 * search benchmarks each build a Library before their timed loop, and its fixed random seed gives
 * both the same content. The third makes plain numbered presets instead, since only the adding
 * counts there. Each benchmark starts JUCE and installs a silent logger before it creates a
 * manager, and removes the logger at its end.
 */
#include <benchmark/benchmark.h>

#include "core/PresetManager.h"
#include "core/UIState.h"
#include "ui/presets/PresetSearchIndex.h"

#include <vector>

// The preset search over a large library: 10,000 presets of 40 vendors in 16 categories, with
// names of two or three words from a pool of about 200. Targets: building at most 20 ms, one
// query at most 2 ms. And the list the search reads: a rescan adds 10,000 user presets.
namespace
{
// Drops whatever goes through juce::Logger while it is installed, which keeps the cost of log
// output out of the timings.
struct SilentLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

class TreeProcessor : public kvb::DummyProcessor
{
public:
    TreeProcessor() : tree (*this, nullptr, "Parameters", createLayout()) {}

    // Static because it runs in the constructor's initialiser list, while the tree it describes is
    // still being built.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "in_level", 1 }, "In", 0.0f, 1.0f, 0.5f));
        return layout;
    }

    juce::AudioProcessorValueTreeState tree;
};

/** A manager holding the library; built once for all benchmarks. */
struct Library
{
    static constexpr int numPresets = 10000;

    Library() : manager (processor.tree)
    {
        const juce::StringArray adjectives { "Fat", "Thin", "Warm", "Cold", "Bright", "Dark", "Wild", "Soft", "Hard", "Dirty",
                                             "Clean", "Vintage", "Modern", "Heavy", "Light", "Smooth", "Rough", "Sweet", "Bitter", "Deep",
                                             "Crunchy", "Fuzzy", "Creamy", "Glassy", "Woolly", "Spiky", "Round", "Sharp", "Hollow", "Thick" };
        const juce::StringArray nouns { "Fuzz", "Drive", "Lead", "Rhythm", "Muff", "Tone", "Boost", "Wall", "Stack", "Crunch",
                                        "Sustain", "Octave", "Gate", "Scream", "Howl", "Buzz", "Grind", "Sludge", "Doom", "Stoner",
                                        "Surf", "Blues", "Rock", "Metal", "Punk", "Shoegaze", "Grunge", "Garage", "Desert", "Space",
                                        "Bass", "Chords", "Solo", "Riff", "Lick", "Swell", "Bloom", "Haze", "Storm", "Thunder" };
        const juce::StringArray categories { "Lead", "Rhythm", "Bass", "Clean", "Crunch", "High Gain", "Ambient", "Experimental",
                                             "Vintage", "Modern", "Doom & Sludge", "Octave-Fuzz", "Blues", "Rock", "Metal", "" };

        juce::Random random (1234);
        auto state = std::make_unique<juce::XmlElement> ("effect_chain");

        for (int i = 0; i < numPresets; ++i)
        {
            auto name = adjectives[random.nextInt (adjectives.size())] + " " + nouns[random.nextInt (nouns.size())];
            // About half the names gain a second noun and a number from 0 to 99, such as "Warm
            // Fuzz Doom 42". The others stay at two words, and 30 x 40 = 1200 combinations for
            // some 5000 of them mean that many names repeat.
            if (random.nextBool())
                name << " " << nouns[random.nextInt (nouns.size())] << " " << juce::String (random.nextInt (100));
            const auto vendor = "Vendor" + juce::String (random.nextInt (40));
            manager.addPreset (kvb::Preset (name, vendor, state.get(), categories[random.nextInt (categories.size())], {}));
        }
    }

    // Must stay declared before the manager, which is constructed from its tree and is destroyed
    // first.
    TreeProcessor processor;
    kvb::PresetManager manager;
};
} // namespace

static void BM_PresetSearchBuild (benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the library that uses JUCE.
    juce::ScopedJuceInitialiser_GUI juce;
    SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    Library library;
    PresetSearchIndex index;

    for (auto _ : state)
    {
        // The index lives outside the loop, so from the second iteration on this call gets one
        // that was filled before.
        fillPresetSearchIndex (library.manager, index);
        benchmark::DoNotOptimize (index.getNumEntries());
    }

    state.counters["words"] = index.getNumWords();
    // JUCE holds only a raw pointer to the logger, which lives on this stack frame, so it is
    // cleared before returning.
    juce::Logger::setCurrentLogger (nullptr);
}
BENCHMARK (BM_PresetSearchBuild)->Unit (benchmark::kMillisecond);

static void BM_PresetSearchQuery (benchmark::State& state)
{
    // One word, two words, swapped letters, a single letter and three words; range(0) picks the
    // entry.
    static const char* const queries[] = { "fuzz", "fuzz lead", "drvie", "a", "vintage muff doom" };
    const char* text = queries[state.range (0)];
    state.SetLabel (text);

    juce::ScopedJuceInitialiser_GUI juce;
    SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    Library library;
    PresetSearchIndex index;
    fillPresetSearchIndex (library.manager, index);

    int hits = 0;
    for (auto _ : state)
    {
        hits = index.query (text).size();
        benchmark::DoNotOptimize (hits);
    }

    state.counters["hits"] = hits;
    juce::Logger::setCurrentLogger (nullptr);
}
// DenseRange includes both ends, so 0 to 4 covers the five queries; its upper bound has to follow
// the array's size.
BENCHMARK (BM_PresetSearchQuery)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

// A rescan of a folder of 10,000 user presets builds the list afresh behind the factory presets:
// only adding them to the list is measured.
static void BM_PresetListAdd (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    TreeProcessor processor;
    const auto effectChain = std::make_unique<juce::XmlElement> ("effect_chain");

    std::vector<kvb::Preset> user;
    for (int i = 0; i < Library::numPresets; ++i)
        user.emplace_back ("Preset " + juce::String (i), "User", effectChain.get(), "", juce::File());

    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<kvb::PresetManager> (processor.tree);
        manager->addPreset (kvb::Preset ("Default", "Korvane", effectChain.get(), "", juce::File()));
        // The timed loop moves the presets out, so each iteration needs its own copy, made while
        // the clock is stopped.
        auto presets = user;
        state.ResumeTiming();

        for (auto& p : presets)
            manager->addPreset (std::move (p));
        benchmark::DoNotOptimize (manager->getNumPresets());

        state.PauseTiming();
        // Destroyed here by hand, because at the end of the scope the clock would be running again
        // and would count freeing the whole list.
        manager.reset();
        state.ResumeTiming();
    }

    state.counters["presets"] = Library::numPresets;
    juce::Logger::setCurrentLogger (nullptr);
}
BENCHMARK (BM_PresetListAdd)->Unit (benchmark::kMillisecond);
