#pragma once

#include "platform/Replaceable.h"

#include <juce_core/juce_core.h>
#include <functional>

namespace kvb
{
/** The program's one way to open a web page, a folder or a file in the desktop's default
    application. Everything goes to xdg-open as an argument vector, never through a shell
    (the framework's browser and process launchers hand their text to /bin/sh on Linux).

    Only http and https addresses with a host, existing local folders and existing local
    files are opened; anything else is refused and logged. */
class SafeOpener
{
public:
    /** Starts a program from an argument vector (argv[0] is the program); true when it started. */
    using Launcher = std::function<bool (const juce::StringArray& argv)>;

    /** Opens an http or https address in the default browser. What a shell reads specially
        ("$", "`", "(", ")", quotes, ";", "\\", "<", ">", "|", "*", "!", white space) and what is
        not allowed in an address (controls, non-ASCII, brackets outside the host) is
        percent-encoded; ":", "/", "?", "#", "&", "=" and "%" stay. The address goes out as one
        argument. */
    static bool openUrl (const juce::String& address);

    /** Opens an existing local folder in the file browser. */
    static bool openFolder (const juce::File& folder);

    /** Opens an existing local file with its default application. */
    static bool openFile (const juce::File& file);

    /** The address as it would be handed to the browser, or an empty string when it is
        not an http or https address with a host. */
    static juce::String makeOpenableUrl (const juce::String& address);

    /** The default launcher: starts argv[0] (looked up in PATH when it has no "/") with
        the rest as its arguments, detached from this process (no zombie is left behind),
        with standard input, output and error on /dev/null. True once the program runs. */
    static bool launchDetached (const juce::StringArray& argv);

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

private:
    static bool launch (const juce::String& target);
    static Replaceable<Launcher>& getLauncherSlot();
};
} // namespace kvb
