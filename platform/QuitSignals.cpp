#include "platform/QuitSignals.h"

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kvb
{
namespace
{
int readFd = -1;                 // message thread
std::atomic<int> writeFd { -1 }; // also read by the handler, on any thread
std::atomic<int> handlersSending { 0 }; // handlers that may still use writeFd
struct sigaction previousInt, previousTerm;

void onSignal (int)
{
    // A socket pair rather than a pipe: send can refuse SIGPIPE, so a signal whose handler
    // runs while the destructor closes the reading end cannot end the program.
    const auto savedErrno = errno;
    handlersSending.fetch_add (1);
    const char byte = 1;
    if (const auto fd = writeFd.load(); fd >= 0)
    {
        [[maybe_unused]] const auto sent = ::send (fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    handlersSending.fetch_sub (1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuitRequested)
    : callback (std::move (onQuitRequested))
{
    jassert (readFd < 0); // one instance at a time

    int fds[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;

    readFd = fds[0];
    writeFd.store (fds[1]);

    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int fd)
    {
        char buffer[16];
        while (::read (fd, buffer, sizeof (buffer)) > 0) {}

        if (callback)
            callback();
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    active = ::sigaction (SIGINT, &action, &previousInt) == 0
          && ::sigaction (SIGTERM, &action, &previousTerm) == 0;
}

QuitSignals::~QuitSignals()
{
    if (readFd < 0)
        return;

    ::sigaction (SIGINT, &previousInt, nullptr);
    ::sigaction (SIGTERM, &previousTerm, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (readFd);

    // A handler already running on another thread may still be sending: the descriptor is
    // closed only once it is done, so its byte never goes to a file that reuses the number.
    const auto fd = writeFd.exchange (-1);
    while (handlersSending.load() != 0)
        std::this_thread::yield();
    ::close (fd);
    ::close (readFd);
    readFd = -1;
}
} // namespace kvb
