#pragma once

#include <juce_core/juce_core.h>
#include "support/AudioThreadWatch.h"
#include "support/CodeSymbols.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

// The rules of the audio thread as a host test checks them on the built bundle: what it did in
// the process calls it watched, and which of its locks the framework takes.
namespace kztest
{
/** What the audio thread did inside the process calls of one phase of a test. */
struct PhaseRecord
{
    int calls = 0;
    std::size_t allocations = 0, frees = 0, locks = 0, writes = 0, locksBeyondSites = 0;
    std::vector<AudioThreadWatch::LockSite> sites;

    void add (std::size_t allocationsOfCall, std::size_t freesOfCall, std::size_t locksOfCall, std::size_t writesOfCall,
              const AudioThreadWatch& watch)
    {
        ++calls;
        allocations += allocationsOfCall;
        frees += freesOfCall;
        locks += locksOfCall;
        writes += writesOfCall;
        locksBeyondSites += watch.locksBeyondSites();
        for (int i = 0; i < watch.numLockSites(); ++i)
        {
            const auto& site = watch.lockSite (i);
            auto known = std::find_if (sites.begin(), sites.end(), [&] (const auto& s) { return s.sameStack (site); });
            if (known != sites.end())
                known->count += site.count;
            else
                sites.push_back (site);
        }
    }
};

/** The framework's own locks on the audio thread, known by the function that takes them. With
    JUCE 7.0.5 they cannot go: the VST3 wrapper holds the processor's callback lock around every
    block, and its parameter dispatch locks each automated parameter's listener list, the
    processor's listener list and the parameter tree's adapter list on the thread that sets it.
    The framework's VST3 hosting in this test host locks its MIDI event lists in each block. */
struct FrameworkLock
{
    const char* taker; // the demangled name of the function that locks starts so (after a return type)
    const char* what;
    int perCall;             // at most this many times in each process call,
    bool perParameterChange; // or, when set, at most twice for each parameter change the host hands over
};

inline const FrameworkLock frameworkLocks[] {
    { "juce::JuceVST3Component::processAudio<", "the VST3 wrapper's callback lock", 1, false },
    { "juce::JuceVST3Component::process(", "the VST3 wrapper's callback lock", 1, false },
    { "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(", "a parameter's listener lock", 0, true },
    { "juce::AudioProcessor::getListenerLocked(", "the processor's listener lock", 0, true },
    { "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged(", "a parameter tree's listener lock", 0, true },
    { "juce::VST3PluginInstance::processAudio<", "the test host's MIDI event lists", 3, false },
    { "juce::MidiEventList::", "the test host's MIDI event lists", 3, false },
};

inline bool isTakenBy (const juce::String& function, const char* takerPrefix)
{
    return function.startsWith (takerPrefix) || function.contains (juce::String (" ") + takerPrefix);
}

/** Frames between the lock call and the code that asked for it: the watch's own, and the
    framework's lock types and listener lists, which lock for their caller. */
inline bool isLockMachinery (const juce::String& function)
{
    for (auto* prefix : { "pthread_mutex_lock", "(anonymous namespace)::noteSite(", "juce::CriticalSection::enter(",
                          "juce::GenericScopedLock<", "std::mutex::lock(", "std::lock_guard<", "std::unique_lock<",
                          "__gthread_mutex_lock", "juce::ListenerList<" })
        if (function.startsWith (prefix))
            return true;
    return false;
}

/** The function that asked for a lock, and the stack above it for a report. */
inline std::pair<juce::String, juce::String> takerOf (const AudioThreadWatch::LockSite& site)
{
    juce::String taker, stack;
    for (int i = 0; i < site.numFrames; ++i)
    {
        const auto function = kztest::functionAt (site.frames[i]);
        if (taker.isEmpty() && isLockMachinery (function))
            continue;
        if (taker.isEmpty())
            taker = function;
        else if (stack.length() < 600)
            stack << "\n      called from " << function;
    }
    return { taker, stack };
}

/** What the audio thread may do in one phase besides its work: the framework's locks for each
    parameter change the host hands over in a process call. Nothing else, and no heap call: the
    build removes the framework's own per-block allocation. */
struct Allowance
{
    int parameterChangesPerCall = 0;
};

/** Every breach of the audio thread's rules in a phase, described; none is allowed. */
inline std::vector<juce::String> breachesOf (const PhaseRecord& r, const Allowance& allowance)
{
    std::vector<juce::String> breaches;

    if (r.allocations > 0)
        breaches.push_back (juce::String ((int) r.allocations) + " allocations in " + juce::String (r.calls) + " process calls");
    if (r.frees > 0)
        breaches.push_back (juce::String ((int) r.frees) + " frees in " + juce::String (r.calls) + " process calls");
    if (r.writes > 0)
        breaches.push_back (juce::String ((int) r.writes) + " writes: a message posted (or a line logged)");

    if (! AudioThreadWatch::watchesLocksAndWrites())
        return breaches;

    if (r.locksBeyondSites > 0)
        breaches.push_back (juce::String ((int) r.locksBeyondSites) + " locks from more call stacks than the watch tells apart");

    // Each framework lock at most as often as its cause: a block, or a parameter change (a
    // change may reach a parameter through another: twice the changes bound it).
    std::map<juce::String, std::size_t> byWhat;
    for (const auto& site : r.sites)
    {
        const auto [taker, stack] = takerOf (site);
        const FrameworkLock* known = nullptr;
        for (const auto& lock : frameworkLocks)
            if (isTakenBy (taker, lock.taker))
                known = &lock;

        if (known == nullptr || (known->perParameterChange && allowance.parameterChangesPerCall == 0))
        {
            breaches.push_back (juce::String ((int) site.count) + " locks taken by " + taker + stack);
            continue;
        }
        byWhat[known->what] += site.count;
    }

    std::map<juce::String, bool> checked;
    for (const auto& lock : frameworkLocks)
    {
        if (std::exchange (checked[lock.what], true))
            continue;
        const auto limit = (std::size_t) r.calls * (lock.perParameterChange ? 2 * (std::size_t) allowance.parameterChangesPerCall
                                                                            : (std::size_t) lock.perCall);
        const auto taken = byWhat[lock.what];
        if (taken > limit)
            breaches.push_back (juce::String (lock.what) + " taken " + juce::String ((int) taken) + " times in "
                                + juce::String (r.calls) + " process calls (at most " + juce::String ((int) limit) + ")");
    }
    return breaches;
}

inline juce::String describe (const PhaseRecord& r)
{
    return juce::String (r.calls) + " process calls: " + juce::String ((int) r.allocations) + " allocations, "
           + juce::String ((int) r.frees) + " frees, " + juce::String ((int) r.locks) + " mutex locks from " + juce::String ((int) r.sites.size()) + " call stacks, "
           + juce::String ((int) r.writes) + " writes";
}

inline juce::String listed (const std::vector<juce::String>& breaches)
{
    juce::String text;
    for (const auto& b : breaches)
        text << "\n  " << b;
    return text;
}

/** How often the phase's call stacks locked what: the callback lock's count is the proof that
    the hook reaches into the loaded plug-in. */
inline std::size_t countTakenBy (const PhaseRecord& r, const char* takerPrefix)
{
    std::size_t n = 0;
    for (const auto& site : r.sites)
        if (isTakenBy (takerOf (site).first, takerPrefix))
            n += site.count;
    return n;
}

} // namespace kztest
