#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kztest
{
/** A small HTTP/1.1 server for the online tests, listening on 127.0.0.1 on a port the system
    picks. Each path answers from a table set by the test; unknown paths get a 404. One
    thread per connection, every connection closed after its answer. */
class LocalHttpServer
{
public:
    struct Response
    {
        int status = 200;
        juce::String body {};
        juce::String contentType = "application/json";
        juce::String location {};        // sent as "Location" when not empty (redirects)
        bool hang = false;               // read the request, then send nothing until stopped
        juce::int64 declaredLength = -1; // Content-Length to send; -1: the body's length
        juce::MemoryBlock binaryBody {}; // sent instead of the text body when not empty

        /** A connection that reads the request and never answers. */
        static Response hanging()
        {
            Response r;
            r.hang = true;
            return r;
        }
    };

    LocalHttpServer();
    ~LocalHttpServer();

    /** The answer for a path (with its query, e.g. "/Korvane-Zembrik.json"). */
    void setResponse (const juce::String& path, Response response);

    /** "http://127.0.0.1:<port>" followed by the path. */
    juce::String url (const juce::String& path) const;

    int getPort() const noexcept { return port; }

    /** Requests received for a path so far. */
    int getRequestCount (const juce::String& path) const;

    /** Every request line received so far ("GET /x HTTP/1.1"). */
    juce::StringArray getRequestLines() const;

    /** Lets hanging connections go (they are closed without an answer). */
    void releaseHangingConnections();

    /** An address on 127.0.0.1 where nothing listens: the port was bound and closed again. */
    static juce::String closedPortUrl (const juce::String& path = "/");

private:
    void acceptLoop();
    void serve (int socket);

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;

    mutable std::mutex lock;
    std::condition_variable released;
    bool hangingReleased = false;
    std::map<juce::String, Response> responses;
    std::map<juce::String, int> requestCounts;
    juce::StringArray requestLines;
    std::vector<std::thread> connections;
};
} // namespace kztest
