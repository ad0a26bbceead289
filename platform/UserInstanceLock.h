#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{
/** The single-instance lock of a program, one per user and configuration folder: the
    framework's own lock is one file for the whole machine, so a second user could not start
    the program, nor a run with a configuration folder of its own (a test's) beside the user's.
    The lock's name carries the user id and a digest of the folder's real path; it is held
    while the object lives. */
class UserInstanceLock
{
public:
    /** Tries to take the lock of the application and its configuration folder at once. */
    UserInstanceLock (const juce::String& applicationName, const juce::File& configFolder);
    ~UserInstanceLock();

    /** True when this process holds the lock (no other instance of this user runs on this
        configuration folder). */
    bool isHeld() const noexcept { return held; }

    /** The lock's name: "juceAppLock_", the application name, "_", the user id, "_" and the
        hexadecimal digest of the folder's path with its links resolved (so two paths to one
        folder give one name). The folder need not exist. */
    static juce::String makeLockName (const juce::String& applicationName, const juce::File& configFolder);

private:
    juce::InterProcessLock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (UserInstanceLock)
};
} // namespace kvb
