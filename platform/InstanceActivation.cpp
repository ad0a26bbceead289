#include "platform/InstanceActivation.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvb
{
namespace
{
constexpr size_t requestLength = sizeof (InstanceActivation::request) - 1;
constexpr size_t answerLength = sizeof (InstanceActivation::answer) - 1;

/** The abstract-namespace address of the name: a leading zero byte, then the name's bytes. */
bool makeAddress (const juce::String& name, sockaddr_un& address, socklen_t& length)
{
    const auto* bytes = name.toRawUTF8();
    const auto size = std::strlen (bytes);
    if (size == 0 || size + 1 > sizeof (address.sun_path))
        return false;

    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path + 1, bytes, size);
    length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + size);
    return true;
}

/** Whether the process at the other end of the connection runs as this user. */
bool peerIsThisUser (int fd)
{
    ucred credentials {};
    socklen_t size = sizeof (credentials);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof (credentials)
           && credentials.uid == ::getuid();
}

/** Waits for the descriptor's events until the deadline (milliseconds of the monotonic clock). */
bool waitFor (int fd, short events, juce::int64 deadline)
{
    for (;;)
    {
        const auto left = deadline - (juce::int64) juce::Time::getMillisecondCounterHiRes();
        if (left <= 0)
            return false;

        pollfd entry { fd, events, 0 };
        const auto ready = ::poll (&entry, 1, (int) left);
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}
} // namespace

InstanceActivation::InstanceActivation (const juce::String& name, std::function<void()> onActivationRequested)
    : callback (std::move (onActivationRequested))
{
    sockaddr_un address;
    socklen_t length = 0;
    if (! makeAddress (name, address, length))
        return;

    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;

    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), length) != 0 || ::listen (fd, 16) != 0)
    {
        ::close (fd);
        return;
    }

    listener = fd;
    juce::LinuxEventLoop::registerFdCallback (listener, [this] (int) { acceptConnections(); });
}

InstanceActivation::~InstanceActivation()
{
    while (! pending.empty())
        drop (pending.back().fd);

    if (listener >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (listener);
        ::close (listener);
    }
}

void InstanceActivation::acceptConnections()
{
    for (;;)
    {
        const auto fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;

        // Any process may connect to an abstract name: another user's is turned away at once.
        if (! peerIsThisUser (fd))
        {
            ::close (fd);
            continue;
        }

        // A caller that never sends holds a slot only until newer ones push it out.
        if ((int) pending.size() >= maxPendingConnections)
            drop (pending.front().fd);

        pending.push_back ({ fd, {} });
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int ready) { readRequest (ready); });
    }
}

void InstanceActivation::readRequest (int connection)
{
    auto entry = std::find_if (pending.begin(), pending.end(), [connection] (const Pending& p) { return p.fd == connection; });
    if (entry == pending.end())
        return;

    char buffer[requestLength + 1];
    const auto got = ::recv (connection, buffer, sizeof (buffer), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;

    if (got > 0)
        entry->received.append (buffer, (size_t) got);

    const std::string expected (request, requestLength);
    if (got <= 0 || entry->received.size() > expected.size() || expected.compare (0, entry->received.size(), entry->received) != 0)
    {
        // Closed early, or something other than the request: left unanswered.
        drop (connection);
        return;
    }

    if (entry->received != expected)
        return; // the rest of the request is still on its way

    if (callback)
        callback();

    [[maybe_unused]] const auto sent = ::send (connection, answer, answerLength, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop (connection);
}

void InstanceActivation::drop (int connection)
{
    pending.erase (std::remove_if (pending.begin(), pending.end(), [connection] (const Pending& p) { return p.fd == connection; }),
                   pending.end());
    juce::LinuxEventLoop::unregisterFdCallback (connection);
    ::close (connection);
}

bool InstanceActivation::requestActivation (const juce::String& name, int timeoutMs)
{
    sockaddr_un address;
    socklen_t length = 0;
    if (! makeAddress (name, address, length))
        return false;

    // Non-blocking: a listener that is stopped with a full queue refuses at once instead of
    // holding the caller.
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;

    const auto deadline = (juce::int64) juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    auto answered = false;

    // The name is open to every user: the request goes only to a listener of this user.
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), length) == 0 && peerIsThisUser (fd)
        && ::send (fd, request, requestLength, MSG_NOSIGNAL) == (ssize_t) requestLength)
    {
        char buffer[answerLength];
        size_t got = 0;
        while (got < answerLength && waitFor (fd, POLLIN, deadline))
        {
            const auto n = ::recv (fd, buffer + got, answerLength - got, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                break;
            got += (size_t) n;
        }
        answered = got == answerLength && std::memcmp (buffer, answer, answerLength) == 0;
    }

    ::close (fd);
    return answered;
}
} // namespace kvb
