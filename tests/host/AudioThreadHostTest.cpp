#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/AudioThreadWatch.h"
#include "support/MessagePump.h"
#include "host/LoadedPlugin.h"

#include <array>
#include <thread>

// What the host's audio thread does inside the built plug-in while the editor is open and the
// host automates every parameter: no lock, no posted message, no allocation.
namespace
{
/** What the audio thread did inside the plug-in's process calls during one phase of the test. */
struct PhaseRecord
{
    int calls = 0;
    std::size_t allocations = 0, locks = 0, writes = 0;
    std::array<const void*, kztest::AudioThreadWatch::maxMutexes> mutexes {};
    int numMutexes = 0;

    void add (const kztest::AudioThreadWatch& watch)
    {
        ++calls;
        allocations += watch.allocations();
        locks += watch.locks();
        writes += watch.writes();
        for (int i = 0; i < watch.numLockedMutexes(); ++i)
            if (! hasMutex (watch.lockedMutex (i)) && numMutexes < (int) mutexes.size())
                mutexes[(size_t) numMutexes++] = watch.lockedMutex (i);
    }

    bool hasMutex (const void* m) const
    {
        return std::find (mutexes.begin(), mutexes.begin() + numMutexes, m) != mutexes.begin() + numMutexes;
    }
};

/** Runs the plug-in's block function on a thread of its own, a block every 2 ms, watching each
    process call for what the plug-in does (the host's own locks are left out). Phases are
    numbered from 0; each records into its own record. */
class WatchedAudioThread
{
public:
    static constexpr int numPhases = 4;

    WatchedAudioThread (juce::AudioPluginInstance& p) : plugin (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~WatchedAudioThread()
    {
        stop.store (true);
        thread.join();
    }

    /** Runs one phase until it has seen the given number of process calls and returns its record. */
    PhaseRecord runPhase (int index, bool automate, int calls)
    {
        automating.store (automate);
        phase.store (index);
        const auto done = kztest::runMessageLoopUntil ([&] { return finishedCalls[(size_t) index].load() >= calls; }, 30000);
        phase.store (-1);
        // The record is complete once the thread has seen the phase end.
        kztest::runMessageLoopUntil ([&] { return seenPhase.load() == -1; });
        EXPECT_TRUE (done) << "phase " << index << " saw " << finishedCalls[(size_t) index].load() << " process calls";
        return records[(size_t) index];
    }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        const auto& parameters = plugin.getParameters();
        int offset = 0;

        for (int n = 0; ! stop.load(); ++n)
        {
            const auto p = phase.load();
            seenPhase.store (p);

            // Every parameter moves before each block, as a host's automation lanes; the host
            // hands the values to the plug-in inside the next process call.
            if (p >= 0 && automating.load())
                for (int i = 0; i < parameters.size(); ++i)
                    parameters[i]->setValueNotifyingHost ((float) std::fmod (0.37 * n + 0.11 * i, 1.0));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (offset + i) / 48000.0));
            offset += 512;

            if (p >= 0)
            {
                kztest::AudioThreadWatch watch (kztest::AudioThreadWatch::Locks::outsideThisProgram);
                plugin.processBlock (block, midi);
                records[(size_t) p].add (watch);
                finishedCalls[(size_t) p].fetch_add (1);
            }
            else
            {
                plugin.processBlock (block, midi);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        seenPhase.store (-1);
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false }, automating { false };
    std::atomic<int> phase { -1 }, seenPhase { -1 };
    std::array<std::atomic<int>, numPhases> finishedCalls {};
    std::array<PhaseRecord, numPhases> records {};
    std::thread thread;
};

juce::String describe (const PhaseRecord& r)
{
    return juce::String (r.calls) + " process calls: " + juce::String ((int) r.allocations) + " allocations, "
           + juce::String ((int) r.locks) + " mutex locks of " + juce::String (r.numMutexes) + " mutexes, "
           + juce::String ((int) r.writes) + " writes";
}

/** The plug-in tells this window-less host about a new latency from its own message thread, and
    the framework's host side asserts on that thread; those assertions are counted here. */
struct LatencyRestartFilter : juce::Logger
{
    LatencyRestartFilter() { juce::Logger::setCurrentLogger (this); }
    ~LatencyRestartFilter() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& m) override
    {
        if (! m.startsWith ("JUCE Assertion failure in juce_VST3PluginFormat.cpp:3635"))
            std::cerr << m << std::endl;
    }
};
} // namespace

// With JUCE 7.0.5 some locks and one allocation are the framework's own and cannot go:
// - the VST3 wrapper holds the processor's callback lock around every block, and copies a
//   channel mapping (8 bytes) in every process call until the build patches that line;
// - its parameter dispatch locks each automated parameter's listener list (and the parameter
//   tree's adapter list) on the thread that sets it.
// So: a block without automation may lock one mutex, once, and allocate at most the wrapper's
// copy; the mutexes that automation locks with the editor closed are the dispatch's; and with
// the editor open, automation may lock no other mutex, post nothing and allocate no more.
// One-time set-up of the audio thread (the loader's storage for the framework's thread-local
// flag, the deferred-action queue's producer for this thread) happens before the watch starts.
TEST (Vst3HostAudioThread, WithTheEditorOpenAutomationOfEveryParameterLocksPostsAndAllocatesNothingMore)
{
    LatencyRestartFilter filter; // oversampling changes report a latency
    auto plugin = kztest::loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    WatchedAudioThread audio (*plugin);

    // The plug-in settles first: it restores its default preset, and the audio thread meets
    // every parameter once.
    audio.runPhase (0, true, 50);
    kztest::runMessageLoopFor (100);
    const bool seesLocks = kztest::AudioThreadWatch::watchesLocksAndWrites();

    const auto bare = audio.runPhase (1, false, 100);
    SCOPED_TRACE ("without automation: " + describe (bare));
    if (seesLocks)
    {
        EXPECT_LE (bare.numMutexes, 1) << "the block locks more than the wrapper's callback lock";
        EXPECT_LE (bare.locks, (std::size_t) bare.calls);
    }
    EXPECT_EQ (bare.writes, 0u);
    EXPECT_TRUE (bare.allocations == 0 || bare.allocations == (std::size_t) bare.calls)
        << "more than the wrapper's own allocation in each process call";
    const auto allocationsPerCall = bare.allocations / (std::size_t) juce::jmax (1, bare.calls);

    const auto closed = audio.runPhase (2, true, 200);
    SCOPED_TRACE ("automated, editor closed: " + describe (closed));
    EXPECT_EQ (closed.allocations, allocationsPerCall * (std::size_t) closed.calls);
    EXPECT_EQ (closed.writes, 0u);

    kztest::HostWindow host (*plugin);
    ASSERT_NE (host.editor, nullptr);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return host.editor->getWidth() > 0 && host.window.isShowing(); }));
    kztest::runMessageLoopFor (300);

    const auto open = audio.runPhase (3, true, 200);
    SCOPED_TRACE ("automated, editor open: " + describe (open));
    EXPECT_EQ (open.allocations, allocationsPerCall * (std::size_t) open.calls);
    EXPECT_EQ (open.writes, 0u) << "a message posted from the audio thread";
    for (int i = 0; i < open.numMutexes; ++i)
        EXPECT_TRUE (closed.hasMutex (open.mutexes[(size_t) i]) || bare.hasMutex (open.mutexes[(size_t) i]))
            << "the audio thread locked a mutex the editor brought: " << open.mutexes[(size_t) i];
    if (seesLocks)
        EXPECT_GT (closed.numMutexes, bare.numMutexes) << "the hook sees the framework's own parameter locks";

    host.close();
    kztest::runMessageLoopFor (50);
}
