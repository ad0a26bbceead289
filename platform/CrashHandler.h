#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{
/** Process-wide handling of fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS).
    The handler writes a report into a file opened in advance, then hands the signal to the
    handler that was installed before it: in a host that is the host's own handler, in a
    program of our own the default action, which ends the process. Unlike the framework's
    crash handler it never kills a host that has its own plans for a crash.
    Only async-signal-safe calls run inside the handler. */
class CrashHandler
{
public:
    /** Writes the report; runs inside the signal handler, so it may only call
        writeReportText and writeBacktrace. */
    using ReportFunction = void (*) (int signalNumber) noexcept;

    /** Keeps the handlers installed while at least one registration lives; the handlers that
        were there before come back when the last one goes (unless someone replaced ours). */
    class Registration
    {
    public:
        explicit Registration (ReportFunction report);
        ~Registration();

        JUCE_DECLARE_NON_COPYABLE (Registration)
    };

    /** The file the report is appended to; an empty file stops reporting. Not for the handler. */
    static void setReportFile (const juce::File& file);

    /** Appends text to the report file. Async-signal-safe. */
    static void writeReportText (const char* text) noexcept;

    /** Appends the calling thread's stack back-trace to the report file. Async-signal-safe
        once a registration exists (the back-trace machinery is loaded in advance). */
    static void writeBacktrace() noexcept;

    /** True while our handler is the installed handler of SIGSEGV. */
    static bool isInstalled();
};
} // namespace kvb
