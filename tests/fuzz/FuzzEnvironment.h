#pragma once

#include <juce_events/juce_events.h>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

/** libFuzzer's entry point, defined by each fuzz target; the replay calls it too. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace kzfuzz
{
void closeDown();

/** The framework, initialised once per fuzzing process on the calling thread. Settings,
    logs and presets go below $KZ_FUZZ_HOME (set by tools/run-fuzz.sh), never the user's.
    A fuzzing run ends in exit(): the framework is closed down there (closeDown). */
inline void initialiseOnce()
{
    static const bool done = []
    {
        if (const char* home = std::getenv ("KZ_FUZZ_HOME"))
        {
            const juce::String root (home);
            setenv ("HOME", root.toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", (root + "/.config").toRawUTF8(), 1);
            setenv ("XDG_DOCUMENTS_DIR", (root + "/Documents").toRawUTF8(), 1);
        }
        // Never destroyed: the framework tears down its own statics at exit first.
        static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
        (void) initialiser;
        return true;
    }();
    (void) done;

    // Exit handlers and the destructors of statics run newest first, so the close-down must be
    // registered after the statics that outlive it would complain (the framework's leak
    // counters, made with the first object of their class). Registered at every doubling of
    // the input count, it runs before those made by all but the newest inputs.
    static std::uint64_t calls = 0;
    ++calls;
    if ((calls & (calls - 1)) == 0)
        std::atexit (closeDown);
}

/** What deletes each object the targets reuse, newest last. */
inline std::vector<std::function<void()>>& reusedDeleters()
{
    // Never destroyed: a close-down registered before it was made runs after it would go.
    static auto* deleters = new std::vector<std::function<void()>>();
    return *deleters;
}

/** An object a target keeps across inputs, as a host keeps one plug-in instance; made on first
    use, deleted when the framework closes down. */
template <typename T>
T& reused()
{
    static T* object = []
    {
        reusedDeleters().push_back ([] { delete object; object = nullptr; });
        auto* made = new T();
        std::atexit (closeDown); // after the statics made with it (see initialiseOnce)
        return made;
    }();
    return *object;
}

/** Deletes the reused objects, newest first. */
inline void deleteReused()
{
    auto& deleters = reusedDeleters();
    while (! deleters.empty())
    {
        deleters.back()();
        deleters.pop_back();
    }
}

/** Deletes the reused objects and the framework's singletons, as an application's shutdown
    does; the framework's leak and singleton checks at exit then find nothing left. Safe to call
    again. */
inline void closeDown()
{
    deleteReused();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
}
} // namespace kzfuzz
