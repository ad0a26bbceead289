/*
 * Answers HTTP requests on loopback from a table of prepared responses and records what was asked.
 * The constructor binds and listens, then one thread accepts connections and starts a thread for
 * each, which reads the request head, logs it, looks up the path and sends the answer. The table,
 * the counts, the request lines and the connection threads share one mutex. Shutdown runs in a
 * fixed order: raise the stop flag, release hanging connections, join the accept thread, then join
 * the connection threads.
 */
#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kztest
{
namespace
{
int bindLoopback (int& boundPort)
{
    const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::getsockname (s, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (s);
        return -1;
    }
    boundPort = ntohs (address.sin_port);
    return s;
}

void sendAll (int s, const juce::MemoryBlock& data)
{
    auto* p = static_cast<const char*> (data.getData());
    size_t left = data.getSize();
    while (left > 0)
    {
        // MSG_NOSIGNAL turns a write to a connection the client has closed into an error return;
        // without it SIGPIPE could end the test process. A send may take only part of the data,
        // hence the loop.
        const auto sent = ::send (s, p, left, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        p += sent;
        left -= (size_t) sent;
    }
}

const char* reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default:  return "Status";
    }
}
} // namespace

LocalHttpServer::LocalHttpServer()
{
    listener = bindLoopback (port);
    if (listener >= 0 && ::listen (listener, 16) == 0)
        acceptThread = std::thread ([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    stopping = true;
    releaseHangingConnections();
    // Once this thread has ended, nothing adds to the connections any more, so the swap below gets
    // them all.
    if (acceptThread.joinable())
        acceptThread.join();
    if (listener >= 0)
        ::close (listener);

    std::vector<std::thread> toJoin;
    {
        // The threads are joined outside the lock, because a connection still in serve() needs the
        // same lock to finish.
        const std::lock_guard<std::mutex> sl (lock);
        toJoin.swap (connections);
    }
    for (auto& t : toJoin)
        t.join();
}

void LocalHttpServer::setResponse (const juce::String& path, Response response)
{
    const std::lock_guard<std::mutex> sl (lock);
    responses[path] = std::move (response);
}

juce::String LocalHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

int LocalHttpServer::getRequestCount (const juce::String& path) const
{
    const std::lock_guard<std::mutex> sl (lock);
    auto it = requestCounts.find (path);
    return it == requestCounts.end() ? 0 : it->second;
}

juce::StringArray LocalHttpServer::getRequestLines() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return requestLines;
}

void LocalHttpServer::releaseHangingConnections()
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        // Set under the lock so that a thread between testing the flag and going to sleep can't
        // miss the notification. The flag stays true, so later hanging responses are closed
        // without waiting.
        hangingReleased = true;
    }
    released.notify_all();
}

juce::String LocalHttpServer::closedPortUrl (const juce::String& path)
{
    int closedPort = 0;
    const int s = bindLoopback (closedPort);
    if (s >= 0)
        ::close (s);
    return "http://127.0.0.1:" + juce::String (closedPort) + path;
}

void LocalHttpServer::acceptLoop()
{
    while (! stopping)
    {
        pollfd pfd { listener, POLLIN, 0 };
        // The 50 ms timeout lets the loop see the stop flag even when no client connects.
        if (::poll (&pfd, 1, 50) <= 0)
            continue;

        const int s = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0)
            continue;

        const std::lock_guard<std::mutex> sl (lock);
        connections.emplace_back ([this, s] { serve (s); });
    }
}

void LocalHttpServer::serve (int s)
{
    // Read the request head.
    juce::MemoryBlock head;
    char buffer[4096];
    // Reading ends at the blank line after the headers, at 64 KiB, when the client closes or when
    // the server stops. A request body is not waited for.
    while (! stopping && head.toString().indexOf ("\r\n\r\n") < 0 && head.getSize() < 65536)
    {
        pollfd pfd { s, POLLIN, 0 };
        if (::poll (&pfd, 1, 50) <= 0)
            continue;
        const auto got = ::recv (s, buffer, sizeof (buffer), 0);
        if (got <= 0)
            break;
        head.append (buffer, (size_t) got);
    }

    const auto requestLine = head.toString().upToFirstOccurrenceOf ("\r\n", false, false);
    // The text between the first two spaces, query included: "GET /a?b=1 HTTP/1.1" gives "/a?b=1".
    const auto path = requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

    // A copy taken under the lock, so setResponse() can replace the entry while this one is being
    // sent.
    Response response;
    {
        const std::lock_guard<std::mutex> sl (lock);
        requestLines.add (requestLine);
        ++requestCounts[path];
        auto it = responses.find (path);
        if (it != responses.end())
            response = it->second;
        else
            response = { 404, "{\"error\":\"not found\"}" };
    }

    if (response.hang)
    {
        std::unique_lock<std::mutex> ul (lock);
        released.wait (ul, [this] { return hangingReleased; });
        ::close (s);
        return;
    }

    auto bodyBytes = response.body.toStdString();
    if (! response.binaryBody.isEmpty())
        bodyBytes.assign (static_cast<const char*> (response.binaryBody.getData()), response.binaryBody.getSize());
    // A declared length can differ from the real one: with 10 declared and 4 bytes of body, the
    // client sees the connection close 6 bytes early.
    const auto length = response.declaredLength >= 0 ? response.declaredLength : (juce::int64) bodyBytes.size();
    juce::String text;
    text << "HTTP/1.1 " << response.status << " " << reasonPhrase (response.status) << "\r\n"
         << "Content-Type: " << response.contentType << "\r\n"
         << "Content-Length: " << juce::String (length) << "\r\n"
         << "Connection: close\r\n";
    if (response.location.isNotEmpty())
        text << "Location: " << response.location << "\r\n";
    text << "\r\n";

    juce::MemoryBlock out (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.append (bodyBytes.data(), bodyBytes.size());
    sendAll (s, out);
    ::shutdown (s, SHUT_WR);
    ::close (s);
}
} // namespace kztest
