#pragma once

#include <juce_events/juce_events.h>
#include <cstdlib>
#include <functional>
#include <vector>

namespace kzfuzz
{
/** The framework, initialised once per fuzzing process on the calling thread. Settings,
    logs and presets go below $KZ_FUZZ_HOME (set by tools/run-fuzz.sh), never the user's. */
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
}

/** What deletes each object the targets reuse, newest last. */
inline std::vector<std::function<void()>>& reusedDeleters()
{
    static std::vector<std::function<void()>> deleters;
    return deleters;
}

/** An object a target keeps across inputs, as a host keeps one plug-in instance; made on first
    use. A fuzzing run never deletes it; the replay does, before it closes the framework down. */
template <typename T>
T& reused()
{
    static T* object = []
    {
        reusedDeleters().push_back ([] { delete object; object = nullptr; });
        return new T();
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
} // namespace kzfuzz
