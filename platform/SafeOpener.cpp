#include "platform/SafeOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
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

bool SafeOpener::openUrl (const juce::String& address)
{
    auto url = makeOpenableUrl (address);
    if (url.isEmpty())
    {
        juce::Logger::writeToLog ("Not opened: \"" + address + "\" is not an http or https address");
        return false;
    }
    return launch (url);
}

bool SafeOpener::openFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
    {
        juce::Logger::writeToLog ("Not opened: \"" + folder.getFullPathName() + "\" is not an existing folder");
        return false;
    }
    return launch (folder.getFullPathName());
}

bool SafeOpener::openFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
    {
        juce::Logger::writeToLog ("Not opened: \"" + file.getFullPathName() + "\" is not an existing file");
        return false;
    }
    return launch (file.getFullPathName());
}

bool SafeOpener::launch (const juce::String& target)
{
    const auto launcher = getLauncherSlot().get();
    const juce::StringArray argv { "xdg-open", target };
    const bool started = launcher ? launcher (argv) : launchDetached (argv);
    if (! started)
        juce::Logger::writeToLog ("Could not start xdg-open for \"" + target + "\"");
    return started;
}

bool SafeOpener::launchDetached (const juce::StringArray& argv)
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

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int errorPipe[2];
    if (::pipe2 (errorPipe, O_CLOEXEC) != 0)
        return false;
    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close (errorPipe[0]);
        ::close (errorPipe[1]);
        if (devNull >= 0)
            ::close (devNull);
        return false;
    }

    if (child == 0)
    {
        // The middle child exits at once, so the program is adopted by init and never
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
        ::execv (programPath.c_str(), args.data());
        const int error = errno;
        [[maybe_unused]] auto written = ::write (errorPipe[1], &error, sizeof (error));
        ::_exit (127);
    }

    ::close (errorPipe[1]);
    if (devNull >= 0)
        ::close (devNull);

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    int execError = 0;
    ssize_t bytesRead;
    do
        bytesRead = ::read (errorPipe[0], &execError, sizeof (execError));
    while (bytesRead < 0 && errno == EINTR);
    ::close (errorPipe[0]);

    return WIFEXITED (status) && WEXITSTATUS (status) == 0 && bytesRead == 0;
}

Replaceable<SafeOpener::Launcher>& SafeOpener::getLauncherSlot()
{
    static Replaceable<Launcher> slot;
    return slot;
}

void SafeOpener::setLauncher (Launcher launcher) { getLauncherSlot().exchange (std::move (launcher)); }
} // namespace kvb
