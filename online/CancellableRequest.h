#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

namespace cmn
{
/** One HTTP request at a time through the framework's web stream (libcurl), which another
    thread can cancel at any moment: a worker that owns one returns promptly when its owner
    wants to stop, instead of sitting out its time-outs. */
class CancellableRequest
{
public:
    CancellableRequest() = default;
    ~CancellableRequest();

    /** Sends a GET request and waits for the answer's head. True when a response arrived
        (whatever its status) and the request was not cancelled; the status is then the
        response's, else 0. Opening again closes the previous request first. */
    bool open (const juce::URL& url, int connectionTimeoutMs, int numRedirectsToFollow,
               const juce::String& extraHeaders = {});

    /** The status of the last open: the response's code, or 0 when none arrived. */
    int getStatusCode() const noexcept { return statusCode; }

    /** The open stream, for reading on the thread that opened it; nullptr when none. */
    juce::WebInputStream* getStream() const noexcept { return stream.get(); }

    /** Reads the rest of the open stream as text; empty when nothing is open. */
    juce::String readAllAsString();

    /** Closes the open stream (on the thread that opened it). */
    void close();

    /** Makes the open request and every later open fail at once. Any thread. */
    void cancel();

    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    juce::CriticalSection lock;
    std::unique_ptr<juce::WebInputStream> stream;
    std::atomic<bool> cancelled { false };
    int statusCode = 0;

    JUCE_DECLARE_NON_COPYABLE (CancellableRequest)
};
} // namespace cmn
