#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{
/** The single-instance lock of a program, one per user: the framework's own lock is one file
    for the whole machine, so a second user could not start the program. The lock's name
    carries the user id; it is held while the object lives. */
class UserInstanceLock
{
public:
    /** Tries to take the lock named after the application at once. */
    explicit UserInstanceLock (const juce::String& applicationName);
    ~UserInstanceLock();

    /** True when this process holds the lock (no other instance of this user runs). */
    bool isHeld() const noexcept { return held; }

    /** The lock's name: "juceAppLock_", the application name, "_" and the user id. */
    static juce::String makeLockName (const juce::String& applicationName);

private:
    juce::InterProcessLock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (UserInstanceLock)
};
} // namespace kvb
