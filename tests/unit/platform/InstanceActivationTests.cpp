#include "platform/InstanceActivation.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kvb::InstanceActivation;

namespace
{
/** A name of this test's own, so a program the user runs is never asked. */
juce::String uniqueName()
{
    static int counter = 0;
    return "kz_activation_test_" + juce::String (::getpid()) + "_" + juce::String (++counter);
}

/** A raw client of the listener: connects to the name, non-blocking. */
int connectTo (const juce::String& name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto* bytes = name.toRawUTF8();
    std::memcpy (address.sun_path + 1, bytes, std::strlen (bytes));
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + std::strlen (bytes));
    if (fd >= 0 && ::connect (fd, reinterpret_cast<const sockaddr*> (&address), length) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

/** What the listener did with a connection, seen from the client: "closed" when it closed
    without a word, else what it sent; empty while it has done nothing. */
std::string outcomeOf (int fd)
{
    char buffer[64];
    const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
    if (n == 0)
        return "closed";
    return n > 0 ? std::string (buffer, (size_t) n) : std::string();
}
} // namespace

// A second start of the same user asks, the running instance's callback runs on the message
// thread and the caller hears the answer; with nobody listening the caller hears no answer.
TEST (InstanceActivation, ARequestOfThisUserIsAnsweredOnTheMessageThread)
{
    const auto name = uniqueName();
    EXPECT_FALSE (InstanceActivation::requestActivation (name, kztest::waitTimeoutMs)) << "nothing listens yet";

    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { true };
    InstanceActivation listener (name, [&]
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls;
    });
    ASSERT_TRUE (listener.isListening());

    for (int round = 1; round <= 2; ++round)
    {
        std::atomic<int> result { -1 };
        const kztest::Awaited answered ([&] { return result.load() >= 0; });
        std::thread second ([&] { result = InstanceActivation::requestActivation (name, kztest::waitTimeoutMs) ? 1 : 0; });
        EXPECT_TRUE (answered.runMessageLoopUntilTrue (30000)) << round;
        second.join();
        EXPECT_EQ (result.load(), 1) << round;
        EXPECT_EQ (calls.load(), round);
        EXPECT_TRUE (onMessageThread.load());
    }

    // The name is taken while the listener lives, by whichever user.
    InstanceActivation squatter (name, [] {});
    EXPECT_FALSE (squatter.isListening());
}

// The listener takes the one request only: anything else, or a request cut short, is closed
// without an answer and calls nothing; a caller that sends nothing holds no other back.
TEST (InstanceActivation, AnythingButTheRequestIsClosedUnanswered)
{
    const auto name = uniqueName();
    int calls = 0;
    InstanceActivation listener (name, [&] { ++calls; });
    ASSERT_TRUE (listener.isListening());

    // Callers that never send: more than the listener keeps waiting for.
    std::vector<int> silent;
    silent.push_back (connectTo (name));
    const kztest::Awaited oldestLetGo ([&] { return outcomeOf (silent.front()) == "closed"; });
    for (int i = 1; i < InstanceActivation::maxPendingConnections + 2; ++i)
        silent.push_back (connectTo (name));

    struct Case { const char* what; std::string bytes; bool closeAfterwards; };
    const Case cases[] = {
        { "another word", "raise\n", false },
        { "the request and more", std::string (InstanceActivation::request) + "x", false },
        { "a request cut short", "activ", true },
        { "a zero byte", std::string ("activate\0", 9), false },
        { "a request without its line end", "activate", true },
    };

    for (const auto& c : cases)
    {
        const auto fd = connectTo (name);
        ASSERT_GE (fd, 0) << c.what;
        ASSERT_EQ (::send (fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), (ssize_t) c.bytes.size()) << c.what;
        if (c.closeAfterwards)
        {
            ::shutdown (fd, SHUT_WR);
            // The listener sees the end; nothing comes back, and nothing was called.
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return outcomeOf (fd) == "closed"; }, kztest::waitTimeoutMs)) << c.what;
        }
        else
        {
            std::string outcome;
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { outcome = outcomeOf (fd); return ! outcome.empty(); }, kztest::waitTimeoutMs)) << c.what;
            EXPECT_EQ (outcome, "closed") << c.what;
        }
        EXPECT_EQ (calls, 0) << c.what;
        ::close (fd);
    }

    // The oldest silent callers were let go; a real request still gets through.
    EXPECT_TRUE (oldestLetGo.runMessageLoopUntilTrue());
    std::atomic<int> result { -1 };
    const kztest::Awaited answered ([&] { return result.load() >= 0; });
    std::thread second ([&] { result = InstanceActivation::requestActivation (name, kztest::waitTimeoutMs) ? 1 : 0; });
    EXPECT_TRUE (answered.runMessageLoopUntilTrue (30000));
    second.join();
    EXPECT_EQ (result.load(), 1);
    EXPECT_EQ (calls, 1);

    for (auto fd : silent)
        ::close (fd);
}

// A process of another user reaches the name (it is open to all) but is turned away unheard.
// Needs the rights to become another user; skipped without them.
TEST (InstanceActivation, AnotherUsersRequestIsTurnedAway)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";

    const auto name = uniqueName();
    int calls = 0;
    InstanceActivation listener (name, [&] { ++calls; });
    ASSERT_TRUE (listener.isListening());

    // The child only makes system calls: it reports 0 when turned away, 1 when answered.
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (3);
        const auto fd = connectTo (name);
        if (fd < 0)
            ::_exit (4);
        if (::send (fd, InstanceActivation::request, sizeof (InstanceActivation::request) - 1, MSG_NOSIGNAL) <= 0)
            ::_exit (0); // already closed
        pollfd entry { fd, POLLIN, 0 };
        if (::poll (&entry, 1, kztest::waitTimeoutMs) != 1)
            ::_exit (5);
        char buffer[16];
        ::_exit (::recv (fd, buffer, sizeof (buffer), 0) > 0 ? 1 : 0);
    }

    int status = -1;
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ::waitpid (child, &status, WNOHANG) == child; }, 30000));
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: answered, 3: could not change user, 4: could not connect, 5: no word";
    EXPECT_EQ (calls, 0);
}
