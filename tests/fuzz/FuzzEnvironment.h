#pragma once

#include <juce_events/juce_events.h>
#include <cstdlib>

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
} // namespace kzfuzz
