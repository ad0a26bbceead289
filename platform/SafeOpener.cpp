#include "platform/SafeOpener.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <system_error>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvb
{
namespace
{
// xdg-open is a shell script: of what a shell reads specially, only what structures an http
// address (":", "/", "?", "#", "&", "=", "%" and the brackets of an IPv6 host) reaches it as it
// stands; everything else, and whatever is not allowed in an address, goes percent-encoded.
bool mustBeEncoded (unsigned char c, bool inHost)
{
    if (c <= 0x20 || c >= 0x7f)
        return true;
    switch (c)
    {
        case '$': case '`': case '(': case ')': case '"': case '\'': case ';': case '\\':
        case '<': case '>': case '|': case '*': case '!': case '^': case '{': case '}':
            return true;
        case '[': case ']':
            return ! inHost;
        default:
            return false;
    }
}

juce::String findProgram (const juce::String& name)
{
    if (name.containsChar ('/'))
        return ::access (name.toRawUTF8(), X_OK) == 0 ? name : juce::String();

    auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (dir.isEmpty())
            continue;
        auto candidate = dir.trimCharactersAtEnd ("/") + "/" + name;
        if (::access (candidate.toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

void closeDescriptor (int fd)
{
    if (fd >= 0)
        ::close (fd);
}

// One thread for the whole process waits for the openers still running (an opener may run as
// long as the browser it started) and reaps them, so none is left as a zombie. It watches each
// through a process descriptor, which a poll can wait on beside the thread's wake-up pipe. Where
// none can be had (a kernel without pidfd_open, a process out of descriptors) it looks for that
// child's end every so often instead: a thread blocked in waitpid could not be stopped when the
// plug-in is unloaded, and waiting for any child would take those of the host. The thread is
// stopped and joined with the library's other statics, so no thread of ours is left in a wait
// when a host unloads the plug-in; reports still outstanding then are dropped.
class ExitWatch
{
public:
    static ExitWatch& getInstance()
    {
        static ExitWatch watch;
        return watch;
    }

    ~ExitWatch()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            quitting = true;
        }
        wake();
        if (thread.joinable())
            thread.join();

        for (auto& w : watched)
            closeDescriptor (w.fd);
        closeDescriptor (wakeRead);
        closeDescriptor (wakeWrite);
    }

    /** Sets up what watching needs (the wake-up pipe and the thread) before a child is started;
        false when it cannot be had, and no child should be started then. */
    bool prepare()
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (quitting)
            return false;

        if (wakeRead < 0)
        {
            int fds[2];
            if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
                return false;
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }

        if (! thread.joinable())
        {
            try
            {
                thread = std::thread ([this] { run(); });
            }
            catch (const std::system_error&)
            {
                return false;
            }
        }
        return true;
    }

    /** Watches a started child of ours until it ends, then reaps it and tells the handler
        (which may be empty). The child's process descriptor is taken over; below 0 when there
        is none. Only a watch that is shutting down leaves the child alone. */
    void add (pid_t pid, int fd, SafeOpener::ExitHandler handler)
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            if (! quitting && thread.joinable())
            {
                watched.push_back ({ pid, fd, std::move (handler) });
                ++numWatched;
                fd = -1;
                wake();
            }
        }
        closeDescriptor (fd);
    }

    int getNumWatched() const noexcept { return numWatched.load(); }

private:
    struct Watched
    {
        pid_t pid;
        int fd; // below 0: looked for every so often
        SafeOpener::ExitHandler handler;
    };

    static constexpr int lookIntervalMs = 100;

    ExitWatch() = default;

    void wake()
    {
        if (wakeWrite < 0)
            return;
        const char byte = 0;
        [[maybe_unused]] auto written = ::write (wakeWrite, &byte, 1);
    }

    void run()
    {
        for (;;)
        {
            std::vector<pollfd> fds { { wakeRead, POLLIN, 0 } };
            std::vector<pid_t> pids { 0 };
            bool lookForEnds = false;
            {
                const std::lock_guard<std::mutex> sl (lock);
                if (quitting)
                    return;
                for (auto& w : watched)
                {
                    fds.push_back ({ w.fd, POLLIN, 0 }); // a poll skips entries below 0
                    pids.push_back (w.pid);
                    lookForEnds = lookForEnds || w.fd < 0;
                }
            }

            if (::poll (fds.data(), (nfds_t) fds.size(), lookForEnds ? lookIntervalMs : -1) < 0)
                continue; // EINTR

            if (fds[0].revents != 0)
            {
                char bytes[64];
                while (::read (wakeRead, bytes, sizeof (bytes)) > 0) {}
            }

            for (size_t i = 1; i < fds.size(); ++i)
            {
                if (fds[i].fd >= 0)
                {
                    if (fds[i].revents != 0)
                        finish (pids[i], reap (pids[i], fds[i].fd));
                }
                else if (const auto ended = reapIfEnded (pids[i]); ended.has_value())
                {
                    finish (pids[i], *ended);
                }
            }
        }
    }

    // How a child ended: its exit status, or -1 when a signal ended it or someone else (a host
    // that collects every child) reaped it, so its fate is unknown.
    static int exitStatusOf (int result, const siginfo_t& info)
    {
        return result == 0 && info.si_code == CLD_EXITED ? info.si_status : -1;
    }

    // Reaps a child whose process descriptor reported its end. A kernel that gives process
    // descriptors but cannot wait on them (5.3) has it reaped by its id.
    static int reap (pid_t pid, int fd)
    {
        siginfo_t info {};
        int result;
        do
            result = ::waitid ((idtype_t) P_PIDFD, (id_t) fd, &info, WEXITED);
        while (result < 0 && errno == EINTR);

        if (result < 0 && errno == EINVAL)
        {
            do
                result = ::waitid (P_PID, (id_t) pid, &info, WEXITED);
            while (result < 0 && errno == EINTR);
        }
        return exitStatusOf (result, info);
    }

    // Reaps the child if it has ended; nothing while it runs.
    static std::optional<int> reapIfEnded (pid_t pid)
    {
        siginfo_t info {};
        int result;
        do
            result = ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG);
        while (result < 0 && errno == EINTR);

        if (result == 0 && info.si_pid == 0)
            return std::nullopt;
        return exitStatusOf (result, info);
    }

    void finish (pid_t pid, int exitStatus)
    {
        SafeOpener::ExitHandler handler;
        int fd = -1;
        bool found = false;
        {
            const std::lock_guard<std::mutex> sl (lock);
            for (auto it = watched.begin(); it != watched.end(); ++it)
            {
                if (it->pid == pid)
                {
                    handler = std::move (it->handler);
                    fd = it->fd;
                    watched.erase (it);
                    found = true;
                    break;
                }
            }
            if (quitting)
                handler = nullptr;
        }
        closeDescriptor (fd);
        if (! found)
            return;

        if (handler != nullptr)
            handler (exitStatus);
        --numWatched;
    }

    std::mutex lock;
    std::vector<Watched> watched;
    bool quitting = false;
    std::atomic<int> numWatched { 0 };
    int wakeRead = -1, wakeWrite = -1;
    std::thread thread;
};

// What the child of a launch needs, all made before it starts: in a child of a process with
// threads only async-signal-safe calls may run between its start and the exec.
struct ChildPlan
{
    const char* path;
    char* const* argv;
    char* const* envp;
    int errorPipe;      // close-on-exec and above 2: a failed step writes its errno here
    int maxDescriptors; // how far to look for open descriptors where close_range is missing
};

// Ends the child at a failed step, telling the parent why.
[[noreturn]] void failOpenerChild (const ChildPlan& plan, int error) noexcept
{
    [[maybe_unused]] auto written = ::write (plan.errorPipe, &error, sizeof (error));
    ::_exit (127);
}

// Runs in the child, on the parent's memory (vfork) with every signal blocked, up to the exec.
[[noreturn]] __attribute__ ((noinline)) void runOpenerChild (const ChildPlan& plan) noexcept
{
    // Its signals start from their defaults; a handler of the host's never runs in it.
    for (int number = 1; number < NSIG; ++number)
    {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigaction (number, &action, nullptr); // refused for SIGKILL, SIGSTOP and the library's own
    }

    if (::setpgid (0, 0) != 0)
        failOpenerChild (plan, errno);

    // It leaves the terminal the host was started from, without leaving the host's session: a
    // program it starts can then neither write to the terminal nor be stopped reading it. (It is
    // never a session leader, so giving the terminal up touches no other process.)
    const int terminal = ::open ("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal >= 0)
    {
        const int result = ::ioctl (terminal, TIOCNOTTY);
        const int error = errno;
        ::close (terminal);
        if (result != 0)
            failOpenerChild (plan, error);
    }

    const int nullIn = ::open ("/dev/null", O_RDONLY);
    const int nullOut = ::open ("/dev/null", O_WRONLY);
    if (nullIn < 0 || nullOut < 0 || ::dup2 (nullIn, 0) < 0 || ::dup2 (nullOut, 1) < 0 || ::dup2 (nullOut, 2) < 0)
        failOpenerChild (plan, errno);

    // Every other descriptor closes at the exec.
    if (::close_range (3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd < plan.maxDescriptors; ++fd)
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);

    sigset_t noSignals;
    sigemptyset (&noSignals);
    ::sigprocmask (SIG_SETMASK, &noSignals, nullptr);
    ::execve (plan.path, plan.argv, plan.envp);
    failOpenerChild (plan, errno);
}

// Starts the program as a child of ours as runOpenerChild prepares it: its id, or -1 with errno
// set when it could not be started (a failed exec included). vfork shares the host's memory
// until the exec, so a large host pays no copy of its pages and its audio thread takes no
// copy-on-write faults meanwhile.
pid_t startOpenerChild (const char* path, char* const* argv)
{
    int pipeEnds[2];
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return -1;
    if (pipeEnds[1] <= 2) // a host without standard descriptors: the child's would replace it
    {
        const int moved = ::fcntl (pipeEnds[1], F_DUPFD_CLOEXEC, 3);
        ::close (pipeEnds[1]);
        pipeEnds[1] = moved;
        if (moved < 0)
        {
            ::close (pipeEnds[0]);
            return -1;
        }
    }

    rlimit limit {};
    const int maxDescriptors = ::getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                   ? (int) std::min<rlim_t> (limit.rlim_cur, std::numeric_limits<int>::max())
                                   : 1 << 20;
    const ChildPlan plan { path, argv, environ, pipeEnds[1], maxDescriptors };

    sigset_t allSignals, previous;
    sigfillset (&allSignals);
    ::pthread_sigmask (SIG_BLOCK, &allSignals, &previous);
    const pid_t child = ::vfork();
    if (child == 0)
        runOpenerChild (plan);
    const int startError = errno;
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    ::close (pipeEnds[1]);

    // Nothing comes through the pipe once the exec has closed it; an errno when a step failed.
    int childError = 0;
    ssize_t got = 0;
    if (child > 0)
    {
        do
            got = ::read (pipeEnds[0], &childError, sizeof (childError));
        while (got < 0 && errno == EINTR);
    }
    ::close (pipeEnds[0]);

    if (child < 0)
    {
        errno = startError;
        return -1;
    }
    if (got > 0)
    {
        while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}
        errno = childError;
        return -1;
    }
    return child;
}
} // namespace

juce::String SafeOpener::makeOpenableUrl (const juce::String& address)
{
    auto text = address.trim();
    const auto schemeEnd = text.indexOf ("://");
    if (schemeEnd <= 0)
        return {};

    const auto scheme = text.substring (0, schemeEnd);
    if (! scheme.equalsIgnoreCase ("http") && ! scheme.equalsIgnoreCase ("https"))
        return {};

    auto rest = text.substring (schemeEnd + 3);
    auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                         .upToFirstOccurrenceOf ("?", false, false)
                         .upToFirstOccurrenceOf ("#", false, false);
    auto host = authority.fromLastOccurrenceOf ("@", false, false);
    if (! host.startsWithChar ('['))
        host = host.upToFirstOccurrenceOf (":", false, false);
    if (host.trim().isEmpty())
        return {};

    // The host runs from after "://" to the first "/", "?" or "#".
    const auto hostStart = schemeEnd + 3;
    const auto hostEnd = hostStart + (int) authority.getNumBytesAsUTF8();

    juce::String result;
    int index = 0;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p, ++index)
    {
        const auto c = static_cast<unsigned char> (*p);
        if (mustBeEncoded (c, index >= hostStart && index < hostEnd))
            result << '%' << juce::String::toHexString (c).paddedLeft ('0', 2).toUpperCase();
        else
            result << static_cast<char> (c);
    }
    return result;
}

bool SafeOpener::openUrl (const juce::String& address, ExitHandler onExit)
{
    auto url = makeOpenableUrl (address);
    if (url.isEmpty())
    {
        juce::Logger::writeToLog ("Not opened: \"" + address + "\" is not an http or https address");
        return false;
    }
    return launch (url, std::move (onExit));
}

bool SafeOpener::openFolder (const juce::File& folder, ExitHandler onExit)
{
    if (folder == juce::File() || ! folder.isDirectory())
    {
        juce::Logger::writeToLog ("Not opened: \"" + folder.getFullPathName() + "\" is not an existing folder");
        return false;
    }
    return launch (folder.getFullPathName(), std::move (onExit));
}

bool SafeOpener::openFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
    {
        juce::Logger::writeToLog ("Not opened: \"" + file.getFullPathName() + "\" is not an existing file");
        return false;
    }
    return launch (file.getFullPathName(), {});
}

bool SafeOpener::launch (const juce::String& target, ExitHandler onExit)
{
    const auto launcher = getLauncherSlot().get();
    const juce::StringArray argv { "xdg-open", target };
    const bool started = launcher ? launcher (argv) : launchDetached (argv, std::move (onExit));
    if (! started)
        juce::Logger::writeToLog ("Could not start xdg-open for \"" + target + "\"");
    return started;
}

bool SafeOpener::launchDetached (const juce::StringArray& argv, ExitHandler onExit)
{
    if (argv.isEmpty() || argv[0].isEmpty())
        return false;

    const auto program = findProgram (argv[0]);
    if (program.isEmpty())
        return false;

    // Without a watch the opener could be neither reaped nor heard of: it is not started.
    auto& watch = ExitWatch::getInstance();
    if (! watch.prepare())
        return false;

    std::vector<std::string> storage;
    storage.reserve ((size_t) argv.size());
    for (auto& arg : argv)
        storage.emplace_back (arg.toStdString());
    std::vector<char*> args;
    for (auto& s : storage)
        args.push_back (s.data());
    args.push_back (nullptr);
    const auto programPath = program.toStdString();

    // The opener runs no code of ours after the exec, and a failed exec comes back as a failed
    // start. Standard input, output and error go to /dev/null and every other descriptor is
    // closed, close-on-exec or not: the opener takes none of the host's files, sockets or
    // devices along, and no copy of the host waits beside it. A process group of its own keeps
    // it out of the keyboard and job-control signals of a terminal the host was started from,
    // and it has no controlling terminal; its signals start from their defaults. It stays in
    // the host's session: the kernel schedules each session as a group of its own (autogroup),
    // and on a busy machine a new group and the programs it starts waited seconds for a core
    // (measured: xdg-open's steps up to 4 s beside two busy loops, against 0.7 s in the host's
    // session).
    const pid_t child = startOpenerChild (programPath.c_str(), args.data());
    if (child < 0)
        return false;

    // The opener is our child until it ends: the watch reaps it, and tells the handler if any.
    // Only when the process is already shutting the watch down is it left to the end of ours.
    const auto pidfdOpener = getPidfdOpenerSlot().get();
    const int fd = pidfdOpener ? pidfdOpener (child) : (int) ::syscall (SYS_pidfd_open, child, 0); // close-on-exec by itself
    watch.add (child, fd, std::move (onExit));
    return true;
}

Replaceable<SafeOpener::Launcher>& SafeOpener::getLauncherSlot()
{
    static Replaceable<Launcher> slot;
    return slot;
}

Replaceable<SafeOpener::PidfdOpener>& SafeOpener::getPidfdOpenerSlot()
{
    static Replaceable<PidfdOpener> slot;
    return slot;
}

int SafeOpener::getNumWatchedOpeners() { return ExitWatch::getInstance().getNumWatched(); }

void SafeOpener::setLauncher (Launcher launcher) { getLauncherSlot().exchange (std::move (launcher)); }
} // namespace kvb
