/*
 * Runs one blocking web request on a worker thread while another thread may abort it. The worker
 * alone replaces or destroys the stream. The lock covers just the moments when the pointer changes
 * hands, so connecting and reading happen outside it and cancel() can get in.
 */
#include "online/CancellableRequest.h"

namespace cmn
{
CancellableRequest::~CancellableRequest() { close(); }

bool CancellableRequest::open (const juce::URL& url, int connectionTimeoutMs, int numRedirectsToFollow,
                               const juce::String& extraHeaders)
{
    close();
    statusCode = 0;

    auto created = std::make_unique<juce::WebInputStream> (url, false);
    created->withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (numRedirectsToFollow);
    if (extraHeaders.isNotEmpty())
        created->withExtraHeaders (extraHeaders);

    {
        // cancel() sets its flag under this same lock, so it either finds the new stream and stops
        // it or makes this check fail.
        const juce::ScopedLock sl (lock);
        if (cancelled)
            return false;
        stream = std::move (created);
    }

    // A refused or timed-out connection still "connects" in the framework, with an error set.
    const bool answered = stream->connect (nullptr) && ! stream->isError() && ! cancelled;
    if (! answered)
    {
        close();
        return false;
    }

    statusCode = stream->getStatusCode();
    return true;
}

juce::String CancellableRequest::readAllAsString()
{
    return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
}

void CancellableRequest::close()
{
    // Declared outside the locked block so that the stream is destroyed after the lock is
    // released.
    std::unique_ptr<juce::WebInputStream> closing;
    {
        const juce::ScopedLock sl (lock);
        closing = std::move (stream);
    }
}

void CancellableRequest::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}
} // namespace cmn
