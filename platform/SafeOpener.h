#pragma once

#include "platform/Replaceable.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <sys/types.h>

namespace kvb
{
/** The program's one way to open a web page, a folder or a file in the desktop's default
    application. Everything goes to xdg-open as an argument vector, never through a shell
    (the framework's browser and process launchers hand their text to /bin/sh on Linux).

    Only http and https addresses with a host, existing local folders and existing local
    files are opened; anything else is refused and logged.

    xdg-open may start and still fail (exit status 3 when the desktop has no program for the
    target): a caller that wants to know passes an ExitHandler, which one background thread
    calls once the opener has ended. */
class SafeOpener
{
public:
    /** Starts a program from an argument vector (argv[0] is the program); true when it started. */
    using Launcher = std::function<bool (const juce::StringArray& argv)>;

    /** Told once, on a background thread, how a started opener ended: its exit status, or -1
        when it did not exit by itself. Never called for an opener that did not start, nor
        when the launcher is replaced, nor after the process began to shut the watch down. */
    using ExitHandler = std::function<void (int exitStatus)>;

    /** Opens an http or https address in the default browser. What a shell reads specially
        ("$", "`", "(", ")", quotes, ";", "\\", "<", ">", "|", "*", "!", white space) and what is
        not allowed in an address (controls, non-ASCII, brackets outside the host) is
        percent-encoded; ":", "/", "?", "#", "&", "=" and "%" stay. The address goes out as one
        argument. The handler, when given, hears how the opener ended. */
    static bool openUrl (const juce::String& address, ExitHandler onExit = {});

    /** Opens an existing local folder in the file browser; the handler as for openUrl. */
    static bool openFolder (const juce::File& folder, ExitHandler onExit = {});

    /** Opens an existing local file with its default application. */
    static bool openFile (const juce::File& file);

    /** The address as it would be handed to the browser, or an empty string when it is
        not an http or https address with a host. */
    static juce::String makeOpenableUrl (const juce::String& address);

    /** The default launcher: starts argv[0] (looked up in PATH when it has no "/") with
        the rest as its arguments, in a process group of its own (in the host's session, so it
        shares the host's share of the processor) without a controlling terminal, with
        standard input, output and error on /dev/null and no other descriptor of this process.
        True once the program runs; false, with nothing started, also when the watch cannot be
        set up. The watch thread reaps it when it ends (no zombie is left behind) and passes its
        exit status to the handler, if one is given: through a process descriptor, or, where the
        kernel gives none, by looking for that child's end every so often. */
    static bool launchDetached (const juce::StringArray& argv, ExitHandler onExit = {});

    /** How many started openers are being watched: still running, or their handler has not
        yet returned. */
    static int getNumWatchedOpeners();

    /** Opens a process descriptor for a started child of ours, as pidfd_open does: the
        descriptor, or -1 when none can be had. */
    using PidfdOpener = std::function<int (pid_t child)>;

    /** Replaces the launcher for the whole process; an empty one restores launchDetached. */
    static void setLauncher (Launcher launcher);

    /** Puts a launcher in place while it lives (tests), then restores the previous one. */
    class ScopedLauncher
    {
    public:
        explicit ScopedLauncher (Launcher launcher) : scope (getLauncherSlot(), std::move (launcher)) {}

    private:
        Replaceable<Launcher>::Scoped scope;
    };

    /** Puts a pidfd opener in place while it lives (tests: a kernel or a process that has
        none to give), then restores the previous one; an empty one means the kernel's. */
    class ScopedPidfdOpener
    {
    public:
        explicit ScopedPidfdOpener (PidfdOpener opener) : scope (getPidfdOpenerSlot(), std::move (opener)) {}

    private:
        Replaceable<PidfdOpener>::Scoped scope;
    };

private:
    static Replaceable<PidfdOpener>& getPidfdOpenerSlot();
    static bool launch (const juce::String& target, ExitHandler onExit);
    static Replaceable<Launcher>& getLauncherSlot();
};
} // namespace kvb
