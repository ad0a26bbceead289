/*
 * Writes a report when the process gets a fatal signal, then passes the signal on to whatever
 * handled it before. The first Registration installs the handlers and the last one to go puts the
 * old ones back. setReportFile() opens the report file ahead of time, so that the registered
 * report function can use writeReportText() and writeBacktrace() inside the handler without
 * opening anything. The descriptor and the function are atomics because the handler cannot take a
 * lock.
 */
#include "platform/CrashHandler.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace kvb
{
namespace
{
    constexpr int fatalSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
    constexpr int numFatalSignals = (int) std::size (fatalSignals);

    std::mutex registrationMutex;
    int numRegistrations = 0;
    struct sigaction previousActions[numFatalSignals] {};

    std::atomic<int> reportFd { -1 };
    std::atomic<CrashHandler::ReportFunction> reportFunction { nullptr };
    volatile std::sig_atomic_t reporting = 0;

    int indexOf (int sig) noexcept
    {
        for (int i = 0; i < numFatalSignals; ++i)
            if (fatalSignals[i] == sig)
                return i;
        return -1;
    }

    // write() may accept only part of the data or be interrupted by a signal, so it is repeated
    // until all is out. Other errors end it silently, as a crashing process has nowhere to report
    // them.
    void writeAll (int fd, const char* data, size_t size) noexcept
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            data += written;
            size -= (size_t) written;
        }
    }

    void handleFatalSignal (int sig, siginfo_t* info, void* context)
    {
        const auto savedErrno = errno;

        // A second fault while reporting (or in another thread) must not report again.
        if (reporting == 0)
        {
            // Never set back, so if the report function raises a different fatal signal, that one
            // goes straight to the previous action.
            reporting = 1;
            if (auto report = reportFunction.load())
                report (sig);
        }

        const auto index = indexOf (sig);
        if (index < 0)
            return;

        const auto& previous = previousActions[index];

        // SA_SIGINFO tells which of the two handler forms was stored, and so which signature to
        // call. An earlier "ignore" setting ends in the default action below.
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
        {
            errno = savedErrno;
            previous.sa_sigaction (sig, info, context);
        }
        else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr)
        {
            errno = savedErrno;
            previous.sa_handler (sig);
        }
        else
        {
            // The default action: raised again, it ends the process once this handler returns.
            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            sigemptyset (&defaultAction.sa_mask);
            ::sigaction (sig, &defaultAction, nullptr);
            ::raise (sig);
        }
    }

    bool isOurs (const struct sigaction& action) noexcept
    {
        return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == handleFatalSignal;
    }
}

CrashHandler::Registration::Registration (ReportFunction report)
{
    const std::lock_guard<std::mutex> lock (registrationMutex);
    // Set before the handlers go in, so they find it from the start. A further registration
    // replaces the function but leaves the handlers alone.
    reportFunction = report;

    if (numRegistrations++ > 0)
        return;

    // The first back-trace loads its unwinder, which allocates: do that here, not in a crash.
    void* frames[4];
    ::backtrace (frames, 4);

    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    // SA_ONSTACK runs the handler on the thread's alternate stack if it has one, without which a
    // stack overflow could not be handled.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);

    for (int i = 0; i < numFatalSignals; ++i)
        ::sigaction (fatalSignals[i], &action, &previousActions[i]);
}

CrashHandler::Registration::~Registration()
{
    const std::lock_guard<std::mutex> lock (registrationMutex);

    if (--numRegistrations > 0)
        return;

    for (int i = 0; i < numFatalSignals; ++i)
    {
        struct sigaction current {};
        // Restored only where this handler is still in place, so one installed later by other code
        // is kept. If that one still calls this handler, the null function means no report, and
        // the signal is just passed on.
        if (::sigaction (fatalSignals[i], nullptr, &current) == 0 && isOurs (current))
            ::sigaction (fatalSignals[i], &previousActions[i], nullptr);
    }

    reportFunction = nullptr;
}

void CrashHandler::setReportFile (const juce::File& file)
{
    int fd = -1;
    if (file != juce::File())
        fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);

    // The new descriptor is swapped in before the old one is closed. An empty File, or one that
    // cannot be opened, stores -1, which turns the write functions off.
    const auto old = reportFd.exchange (fd);
    if (old >= 0)
        ::close (old);
}

void CrashHandler::writeReportText (const char* text) noexcept
{
    const auto fd = reportFd.load();
    if (fd >= 0 && text != nullptr)
        writeAll (fd, text, std::strlen (text));
}

void CrashHandler::writeBacktrace() noexcept
{
    const auto fd = reportFd.load();
    if (fd < 0)
        return;

    void* frames[64];
    // Holds at most 64 frames. The symbols go directly to the descriptor, avoiding the allocation
    // that backtrace_symbols() would make.
    const auto numFrames = ::backtrace (frames, 64);
    ::backtrace_symbols_fd (frames, numFrames, fd);
}

bool CrashHandler::isInstalled()
{
    struct sigaction current {};
    // SIGSEGV is checked on behalf of all the signals, since they are installed together.
    return ::sigaction (SIGSEGV, nullptr, &current) == 0 && isOurs (current);
}
} // namespace kvb
