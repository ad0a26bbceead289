#include "platform/SafeOpener.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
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

// One thread for the whole process waits for the exit reports of the openers still running
// (an opener may run as long as the browser it started). It is stopped and joined with the
// library's other statics, so no thread of ours is left in a wait when a host unloads the
// plug-in; reports still outstanding then are dropped.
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

    /** Takes over the reading end of a report pipe; false when it cannot be watched. */
    bool add (int fd, SafeOpener::ExitHandler handler)
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (quitting || wakeRead < 0)
            return false;

        if (! thread.joinable())
            thread = std::thread ([this] { run(); });

        watched.push_back ({ fd, std::move (handler) });
        ++numWatched;
        wake();
        return true;
    }

    int getNumWatched() const noexcept { return numWatched.load(); }

private:
    struct Watched
    {
        int fd;
        SafeOpener::ExitHandler handler;
    };

    ExitWatch()
    {
        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }

    void wake()
    {
        const char byte = 0;
        [[maybe_unused]] auto written = ::write (wakeWrite, &byte, 1);
    }

    void run()
    {
        for (;;)
        {
            std::vector<pollfd> fds { { wakeRead, POLLIN, 0 } };
            {
                const std::lock_guard<std::mutex> sl (lock);
                if (quitting)
                    return;
                for (auto& w : watched)
                    fds.push_back ({ w.fd, POLLIN, 0 });
            }

            if (::poll (fds.data(), (nfds_t) fds.size(), -1) < 0)
                continue; // EINTR

            if (fds[0].revents != 0)
            {
                char bytes[64];
                while (::read (wakeRead, bytes, sizeof (bytes)) > 0) {}
            }

            for (size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents != 0)
                    finish (fds[i].fd);
        }
    }

    void finish (int fd)
    {
        int status = 0;
        ssize_t got;
        do
            got = ::read (fd, &status, sizeof (status));
        while (got < 0 && errno == EINTR);

        SafeOpener::ExitHandler handler;
        bool found = false;
        {
            const std::lock_guard<std::mutex> sl (lock);
            for (auto it = watched.begin(); it != watched.end(); ++it)
            {
                if (it->fd == fd)
                {
                    handler = std::move (it->handler);
                    watched.erase (it);
                    found = true;
                    break;
                }
            }
            if (quitting)
                handler = nullptr;
        }
        ::close (fd);
        if (! found)
            return;

        // A reporter that was killed sends nothing: the opener's fate is unknown.
        const auto exitStatus = got == (ssize_t) sizeof (status) && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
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

    // Everything the children need is prepared here: after fork only async-signal-safe calls.
    std::vector<std::string> storage;
    storage.reserve ((size_t) argv.size());
    for (auto& arg : argv)
        storage.emplace_back (arg.toStdString());
    std::vector<char*> args;
    for (auto& s : storage)
        args.push_back (s.data());
    args.push_back (nullptr);
    const auto programPath = program.toStdString();
    const bool reportExit = onExit != nullptr;

    // The program's process reports a failed exec through this pipe; a successful exec closes it.
    int errorPipe[2];
    if (::pipe2 (errorPipe, O_CLOEXEC) != 0)
        return false;

    // The reporter writes the program's wait status into this one when the program ends.
    int exitPipe[2] = { -1, -1 };
    if (reportExit && ::pipe2 (exitPipe, O_CLOEXEC) != 0)
    {
        ::close (errorPipe[0]);
        ::close (errorPipe[1]);
        return false;
    }
    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child < 0)
    {
        for (auto fd : { errorPipe[0], errorPipe[1], exitPipe[0], exitPipe[1], devNull })
            closeDescriptor (fd);
        return false;
    }

    if (child == 0)
    {
        // The middle child exits at once, so what it leaves is adopted by init and never
        // becomes a zombie of ours.
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            ::_exit (1);
        if (grandchild > 0)
            ::_exit (0);

        ::setsid();
        if (devNull >= 0)
        {
            ::dup2 (devNull, 0);
            ::dup2 (devNull, 1);
            ::dup2 (devNull, 2);
        }
        // The host's open files stay with the host.
        ::close_range (3, ~0U, CLOSE_RANGE_CLOEXEC);

        // With a report wanted, the grandchild stays as the reporter: it starts the program,
        // waits for it and writes its status (the program inherits neither pipe end it holds).
        const pid_t programProcess = reportExit ? ::fork() : 0;
        if (programProcess == 0)
        {
            ::execv (programPath.c_str(), args.data());
            const int error = errno;
            [[maybe_unused]] auto written = ::write (errorPipe[1], &error, sizeof (error));
            ::_exit (127);
        }

        if (programProcess < 0)
        {
            const int error = errno;
            [[maybe_unused]] auto written = ::write (errorPipe[1], &error, sizeof (error));
            ::_exit (1);
        }

        ::close (errorPipe[1]);
        int programStatus = 0;
        while (::waitpid (programProcess, &programStatus, 0) < 0 && errno == EINTR) {}
        [[maybe_unused]] auto written = ::write (exitPipe[1], &programStatus, sizeof (programStatus));
        ::_exit (0);
    }

    ::close (errorPipe[1]);
    closeDescriptor (exitPipe[1]);
    closeDescriptor (devNull);

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    // End of file once the program runs (and the reporter let go of its end).
    int execError = 0;
    ssize_t bytesRead;
    do
        bytesRead = ::read (errorPipe[0], &execError, sizeof (execError));
    while (bytesRead < 0 && errno == EINTR);
    ::close (errorPipe[0]);

    const bool started = WIFEXITED (status) && WEXITSTATUS (status) == 0 && bytesRead == 0;
    if (reportExit && ! (started && ExitWatch::getInstance().add (exitPipe[0], std::move (onExit))))
        closeDescriptor (exitPipe[0]);
    return started;
}

Replaceable<SafeOpener::Launcher>& SafeOpener::getLauncherSlot()
{
    static Replaceable<Launcher> slot;
    return slot;
}

int SafeOpener::getNumWatchedOpeners() { return ExitWatch::getInstance().getNumWatched(); }

void SafeOpener::setLauncher (Launcher launcher) { getLauncherSlot().exchange (std::move (launcher)); }
} // namespace kvb
