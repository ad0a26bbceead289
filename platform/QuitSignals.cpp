#include "platform/QuitSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kvb
{
namespace
{
int pipeFds[2] = { -1, -1 };
struct sigaction previousInt, previousTerm;

void onSignal (int)
{
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (pipeFds[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuitRequested)
    : callback (std::move (onQuitRequested))
{
    jassert (pipeFds[0] < 0); // one instance at a time

    if (::pipe2 (pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (pipeFds[0], [this] (int fd)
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
    if (pipeFds[0] < 0)
        return;

    ::sigaction (SIGINT, &previousInt, nullptr);
    ::sigaction (SIGTERM, &previousTerm, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}
} // namespace kvb
