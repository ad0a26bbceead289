#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <vector>

namespace kvb
{
/** Lets a second start of a program bring the running instance forward instead of ending
    unseen. The running instance listens on a local stream socket named after its instance
    lock (in the abstract namespace, so no file is left behind by a crash), and a second start
    connects and sends the one request it knows. Each side checks that the other end belongs
    to the same user; the listener reads nothing but the request, answers it once the
    callback has run and closes the connection. The listener works on the message loop and
    runs no thread of its own. Linux only; message thread only. */
class InstanceActivation
{
public:
    /** Listens under the name (any text up to 100 bytes, normally the instance lock's name);
        the callback runs on the message thread for each request of a process of this user. */
    InstanceActivation (const juce::String& name, std::function<void()> onActivationRequested);
    ~InstanceActivation();

    /** False when the socket could not be set up (the name is taken, by another process of
        any user). */
    bool isListening() const noexcept { return listener >= 0; }

    /** Asks the instance listening under the name to come forward and waits at most
        timeoutMs for its answer. True only when a process of this user answered; false when
        none listens, the listener belongs to another user or it gave no answer in time. */
    static bool requestActivation (const juce::String& name, int timeoutMs);

    /** What a second start sends, and what the running instance answers. */
    static constexpr const char request[] = "activate\n";
    static constexpr const char answer[] = "done\n";

    /** Connections that have not sent their request yet; older ones are dropped beyond it. */
    static constexpr int maxPendingConnections = 8;

private:
    void acceptConnections();
    void readRequest (int connection);
    void drop (int connection);

    std::function<void()> callback;
    int listener = -1;
    struct Pending
    {
        int fd;
        std::string received;
    };
    std::vector<Pending> pending;

    JUCE_DECLARE_NON_COPYABLE (InstanceActivation)
};
} // namespace kvb
