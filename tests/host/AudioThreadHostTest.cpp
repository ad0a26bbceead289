#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/AudioThreadWatch.h"
#include "host/AudioThreadRules.h"
#include "support/MessagePump.h"
#include "host/ForwardedAutomation.h"
#include "host/LoadedPlugin.h"

#include <array>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_audio_thread_host_test
{

// What the host's audio thread does inside the built plug-in while the host automates every
// parameter, with the editor closed and open, and on threads the plug-in has never seen: it takes
// none but the framework's own locks, named below, posts no message and neither allocates nor
// frees. The same harness, run against a processor that breaks each rule on purpose, shows that
// each breach is caught in every phase where it happens.
namespace
{
using kztest::AudioThreadWatch;
using kztest::PhaseRecord;
using kztest::breachesOf;
using kztest::countTakenBy;
using kztest::describe;
using kztest::listed;

/** Runs a processor's block function on a thread of its own, a block every 2 ms, watching each
    process call. Before each block of an automated phase every parameter moves, through the
    given function (a host queues the value for the plug-in's next process call). Phases are
    numbered from 0; each records into its own record. Between phases the thread runs unwatched
    blocks. */
class WatchedAudioThread
{
public:
    static constexpr int numPhases = 6;
    using Automate = std::function<void (juce::AudioProcessorParameter&, float)>;

    WatchedAudioThread (juce::AudioProcessor& p, Automate a) : processor (p), automate (std::move (a))
    {
        thread = std::thread ([this] { run(); });
    }

    ~WatchedAudioThread() { stopThread(); }

    /** Runs one phase until it has seen the given number of process calls and returns its record. */
    PhaseRecord runPhase (int index, bool automateParameters, int calls)
    {
        automating.store (automateParameters);
        const kztest::Awaited played ([&] { return finishedCalls[(size_t) index].load() >= calls; });
        phase.store (index);
        const auto done = played.runMessageLoopUntilTrue (30000);
        EXPECT_TRUE (done) << "phase " << index << " saw " << finishedCalls[(size_t) index].load() << " process calls";
        return endPhase (index);
    }

    /** Runs one phase on new threads, one after another, each watched from its very first block
        for the given number of process calls: a host may move its blocks to a thread the
        plug-in has never seen (a new device, a pool that grows). The last one stays on. */
    PhaseRecord runPhaseOnNewThreads (int index, bool automateParameters, int numThreads, int callsPerThread)
    {
        automating.store (automateParameters);
        for (int t = 0; t < numThreads; ++t)
        {
            stopThread();
            const auto target = finishedCalls[(size_t) index].load() + callsPerThread;
            const kztest::Awaited played ([&] { return finishedCalls[(size_t) index].load() >= target; });
            phase.store (index);
            thread = std::thread ([this] { run(); });
            const auto done = played.runMessageLoopUntilTrue (30000);
            EXPECT_TRUE (done) << "phase " << index << ", new thread " << t << ": " << finishedCalls[(size_t) index].load()
                               << " process calls, " << target << " awaited";
            if (! done)
                break;
        }
        return endPhase (index);
    }

private:
    PhaseRecord endPhase (int index)
    {
        // The record is complete once the thread has seen the phase end.
        const kztest::Awaited ended ([&] { return seenPhase.load() == -1; });
        phase.store (-1);
        ended.runMessageLoopUntilTrue();
        return records[(size_t) index];
    }

    void stopThread()
    {
        stop.store (true);
        thread.join();
        stop.store (false);
    }

    void run()
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        const auto& parameters = processor.getParameters();
        for (; ! stop.load(); ++blocksRun)
        {
            const auto n = blocksRun;
            const auto offset = 512 * n;
            const auto p = phase.load();
            seenPhase.store (p);

            if (p >= 0 && automating.load())
                for (int i = 0; i < parameters.size(); ++i)
                    automate (*parameters[i], (float) std::fmod (0.37 * n + 0.11 * i, 1.0));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (offset + i) / 48000.0));

            if (p >= 0)
            {
                const AudioThreadWatch watch (AudioThreadWatch::Sites::record);
                processor.processBlock (block, midi);
                // Read before the record grows: its own allocations are not the process call's.
                const auto allocations = watch.allocations(), frees = watch.frees(), locks = watch.locks(), writes = watch.writes();
                records[(size_t) p].add (allocations, frees, locks, writes, watch);
                finishedCalls[(size_t) p].fetch_add (1);
            }
            else
            {
                processor.processBlock (block, midi);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        seenPhase.store (-1);
    }

    juce::AudioProcessor& processor;
    Automate automate;
    std::atomic<bool> stop { false }, automating { false };
    std::atomic<int> phase { -1 }, seenPhase { -1 };
    std::array<std::atomic<int>, numPhases> finishedCalls {};
    std::array<PhaseRecord, numPhases> records {};
    int blocksRun = 0; // by one thread at a time: a new one starts after the last has ended
    std::thread thread;
};

//==============================================================================
/** The phases every proof checks, in order, after a settling phase: blocks with and without
    automation on one thread, then on threads new to the processor. */
struct CheckedPhase
{
    const char* name;
    bool automated, onNewThreads;
};

const CheckedPhase checkedPhases[] {
    { "without automation", false, false },
    { "automated", true, false },
    { "on new threads, without automation", false, true },
    { "on new threads, automated", true, true },
};

constexpr int numNewThreads = 3;

/** Runs a checked phase (numbered from 1; 0 settles) with this many process calls, on each new
    thread when it asks for them. */
PhaseRecord runChecked (WatchedAudioThread& audio, int index, const CheckedPhase& phase, int calls)
{
    return phase.onNewThreads ? audio.runPhaseOnNewThreads (index, phase.automated, numNewThreads, calls)
                              : audio.runPhase (index, phase.automated, calls);
}

//==============================================================================
/** Product code that breaks one rule of the audio thread: it takes a lock, allocates or posts a
    message, in its parameter listener, in every block, or in the first block on each thread (as
    a thread_local of a module loaded at run time does). Its block applies the values the host
    queued, as a plug-in wrapper does inside the process call, so the listener runs on the audio
    thread. */
class MisbehavingProcessor : public juce::AudioProcessor,
                             private juce::AudioProcessorValueTreeState::Listener,
                             private juce::AsyncUpdater
{
public:
    enum class Breach { lock, allocate, post };
    enum class Where { parameterListener, everyBlock, firstBlockOnEachThread };

    MisbehavingProcessor (Breach b, Where w)
        : AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())),
          breach (b), where (w)
    {
        for (auto* p : getParameters())
            tree.addParameterListener (dynamic_cast<juce::RangedAudioParameter&> (*p).paramID, this);
        for (auto& v : queued)
            v.store (-1.0f);
    }

    ~MisbehavingProcessor() override
    {
        cancelPendingUpdate();
        for (auto* p : getParameters())
            tree.removeParameterListener (dynamic_cast<juce::RangedAudioParameter&> (*p).paramID, this);
    }

    /** The host's side: queues a value for the next block. */
    void queue (juce::AudioProcessorParameter& p, float value) { queued[(size_t) p.getParameterIndex()].store (value); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto& parameters = getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto value = queued[(size_t) i].exchange (-1.0f);
            if (value >= 0.0f && value != parameters[i]->getValue())
                parameters[i]->setValueNotifyingHost (value);
        }

        // The executable's own thread_local: its first touch allocates nothing.
        static thread_local bool threadSeen = false;
        if (where == Where::everyBlock || (where == Where::firstBlockOnEachThread && ! std::exchange (threadSeen, true)))
            misbehave (0.0f);

        buffer.applyGain (tree.getRawParameterValue ("gain")->load());
    }

    const juce::String getName() const override { return "Misbehaving"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tone", 1 }, "Tone", 0.0f, 1.0f, 0.5f));
        return l;
    }

    void parameterChanged (const juce::String&, float newValue) override
    {
        if (where == Where::parameterListener)
            misbehave (newValue);
    }

    __attribute__ ((noinline)) void misbehave (float value)
    {
        switch (breach)
        {
            case Breach::lock:
            {
                const juce::ScopedLock sl (lock);
                last = value;
                break;
            }
            case Breach::allocate:
                kept = std::make_unique<float[]> (64);
                kept[0] = value;
                break;
            case Breach::post:
                // Posted again even while one is pending: each call writes.
                cancelPendingUpdate();
                triggerAsyncUpdate();
                break;
        }
    }

    void handleAsyncUpdate() override {}

    const Breach breach;
    const Where where;
    juce::AudioProcessorValueTreeState tree { *this, nullptr, "Parameters", layout() };
    std::array<std::atomic<float>, 2> queued;
    juce::CriticalSection lock;
    float last = 0.0f;
    std::unique_ptr<float[]> kept;
};
} // namespace

// The plug-in settles first (it restores its default preset, and the audio thread meets every
// parameter once); then the checked phases, each watched from its first block; then automated
// blocks with the editor open. Allowed: the framework locks named above; no heap call at all.
// One-time set-up of the first audio thread happens before the watch starts; a new thread has
// none. The automation moves "bypass" across 0.5 every block or two, and a block of 512 samples
// outlasts the bypass crossfade: the pedal fades out completely and comes back from rest (its
// nodes prepared again on the audio thread) again and again in every automated phase.
TEST (Vst3HostAudioThread, AutomationWithTheEditorClosedAndOpenTakesOnlyTheFrameworksLocksAndPostsAndAllocatesNothing)
{
    kztest::RestartFromAnotherThreadFilter filter; // oversampling changes report a latency
    auto plugin = kztest::loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const bool seesLocks = AudioThreadWatch::watchesLocksAndWrites();
    const int numParameters = plugin->getParameters().size();

    WatchedAudioThread audio (*plugin, [] (juce::AudioProcessorParameter& p, float v) { p.setValueNotifyingHost (v); });
    audio.runPhase (0, true, 50);
    kztest::runMessageLoopFor (100);

    int index = 1;
    for (const auto& phase : checkedPhases)
    {
        const auto record = runChecked (audio, index++, phase, phase.onNewThreads ? 20 : (phase.automated ? 200 : 100));
        SCOPED_TRACE (juce::String (phase.name) + ": " + describe (record));
        EXPECT_EQ (listed (breachesOf (record, { phase.automated ? numParameters : 0 })), juce::String());
        if (! seesLocks)
            continue;
        EXPECT_EQ (countTakenBy (record, "juce::JuceVST3Component::"), (std::size_t) record.calls)
            << "the hook does not see the wrapper's callback lock inside the plug-in";
        if (phase.automated)
        {
            EXPECT_GT (countTakenBy (record, "juce::AudioProcessorParameter::sendValueChangedMessageToListeners("), 0u)
                << "the hook does not see the parameter dispatch's locks";
        }
    }

    kztest::HostWindow host (*plugin);
    ASSERT_NE (host.editor, nullptr);
    ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return host.editor->getWidth() > 0 && host.window.isShowing(); }));
    kztest::runMessageLoopFor (300);

    const auto open = audio.runPhase (index, true, 200);
    SCOPED_TRACE ("automated, editor open: " + describe (open));
    EXPECT_EQ (listed (breachesOf (open, { numParameters })), juce::String());

    host.close();
    kztest::runMessageLoopFor (50);
}

// The positive controls: the same harness and check against a processor that breaks one rule on
// the audio thread, in its parameter listener, in every block or in the first block on each
// thread. Each breach is caught in every checked phase where it happens, and the report names
// it; the phases where it does not happen pass. The heap hooks live in the test program: the
// plug-in reaches them because the program exports them. (The sanitizer runtimes own the lock,
// write and heap functions, so there only allocations are watched, through the runtime's hooks.)
TEST (Vst3HostAudioThread, TheCheckCatchesALockAnAllocationAndAPostedMessageOnTheAudioThread)
{
    for (int i = 0; i < kztest::AllocationCounter::numHooks(); ++i)
    {
        const auto hook = kztest::AllocationCounter::hook (i);
        EXPECT_EQ (dlsym (RTLD_DEFAULT, hook.name), hook.function) << hook.name << " is not the hook a loaded plug-in calls";
    }

    using Breach = MisbehavingProcessor::Breach;
    using Where = MisbehavingProcessor::Where;
    struct Case
    {
        Breach breach;
        Where where;
        const char* reported;
    };
    const Case cases[] {
        { Breach::lock, Where::parameterListener, "locks taken by kz_audio_thread_host_test::(anonymous namespace)::MisbehavingProcessor::misbehave(" },
        { Breach::allocate, Where::parameterListener, " allocations in " },
        { Breach::post, Where::parameterListener, "a message posted" },
        { Breach::lock, Where::everyBlock, "locks taken by kz_audio_thread_host_test::(anonymous namespace)::MisbehavingProcessor::misbehave(" },
        { Breach::allocate, Where::everyBlock, " allocations in " },
        { Breach::post, Where::everyBlock, "a message posted" },
        { Breach::allocate, Where::firstBlockOnEachThread, " allocations in " },
    };

    for (const auto& c : cases)
    {
        if (c.breach != Breach::allocate && ! AudioThreadWatch::watchesLocksAndWrites())
            continue;
        SCOPED_TRACE (juce::String (c.reported) + ", where " + juce::String ((int) c.where));

        MisbehavingProcessor processor (c.breach, c.where);
        processor.prepareToPlay (48000.0, 512);
        {
            WatchedAudioThread audio (processor, [&] (juce::AudioProcessorParameter& p, float v) { processor.queue (p, v); });
            audio.runPhase (0, true, 5);

            int index = 1;
            for (const auto& phase : checkedPhases)
            {
                const auto record = runChecked (audio, index++, phase, phase.onNewThreads ? 8 : 20);
                const auto breaches = breachesOf (record, { phase.automated ? processor.getParameters().size() : 0 });
                const auto happens = c.where == Where::everyBlock || (c.where == Where::parameterListener && phase.automated)
                                     || (c.where == Where::firstBlockOnEachThread && phase.onNewThreads);
                if (! happens)
                {
                    EXPECT_EQ (listed (breaches), juce::String()) << phase.name << ": " << describe (record);
                    continue;
                }

                // What each breach names first: the taker of a lock, a count.
                juce::String heads;
                for (const auto& b : breaches)
                    heads << b.upToFirstOccurrenceOf ("\n", false, false) << "\n";
                EXPECT_TRUE (heads.contains (c.reported)) << phase.name << ": " << describe (record) << ":" << listed (breaches);
            }
        }
        kztest::dispatchPendingMessages();
    }
}

// An export of a session that automates Volume, Tone and Sustain, faster than real time, with
// the plug-in's message thread held: the values reach the nodes inside the process calls of their
// blocks, which take only the framework's locks for each change and neither allocate nor free.
TEST (Vst3HostAudioThread, AnExportThatAutomatesTheForwardedControlsTakesOnlyTheFrameworksLocksAndAllocatesNothing)
{
    kztest::RestartFromAnotherThreadFilter filter;
    for (const int blockSize : { 32, 2048 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        auto plugin = kztest::loadForForwardedAutomation (blockSize);
        ASSERT_NE (plugin, nullptr);

        PhaseRecord automated, steady;
        std::thread render ([&]
        {
            kztest::renderForwardedAutomation (*plugin, blockSize, kztest::HostHandOver::inTheProcessCall,
                                               [&] (int numChanges, const std::function<void()>& process)
            {
                const AudioThreadWatch watch (AudioThreadWatch::Sites::record);
                process();
                const auto allocations = watch.allocations(), frees = watch.frees(), locks = watch.locks(), writes = watch.writes();
                (numChanges > 0 ? automated : steady).add (allocations, frees, locks, writes, watch);
            });
        });
        render.join();

        ASSERT_GT (automated.calls, 5);
        SCOPED_TRACE ("blocks with host changes: " + describe (automated) + "; without: " + describe (steady));
        EXPECT_EQ (listed (breachesOf (automated, { 2 })), juce::String());
        EXPECT_EQ (listed (breachesOf (steady, { 0 })), juce::String());
        if (AudioThreadWatch::watchesLocksAndWrites())
        {
            EXPECT_GT (countTakenBy (automated, "juce::AudioProcessorParameter::sendValueChangedMessageToListeners("), 0u)
                << "the hook does not see the host's changes handed over in the process calls";
        }

        plugin->releaseResources();
        plugin.reset();
        kztest::dispatchPendingMessages();
    }
}
} // namespace kz_audio_thread_host_test
