#include "core/DeferredAction.h"

namespace kvb
{
DeferredAction::DeferredAction (std::size_t capacity, Action requestedAction)
    : queue (capacity), consumerToken (queue), requested (std::move (requestedAction))
{
    startUpdates();
}

DeferredAction::~DeferredAction()
{
    cancel();
}

void DeferredAction::cancel()
{
    cancelled.store (true);
    cancelUpdate();
    requestPending.store (false);

    // Destroyed here, before whatever they use goes; a post racing with this one is destroyed
    // with the queue.
    Action action;
    while (queue.try_dequeue (action))
        action = {};
}

bool DeferredAction::post (Action action)
{
    if (cancelled.load())
        return false;

    const auto queued = queue.enqueue (std::move (action));
    // Not through the shared poll: whoever posts may be waiting, and its tick is 10 ms away.
    triggerAsyncUpdate();
    return queued;
}

void DeferredAction::request() noexcept
{
    requestPending.store (true);
    triggerUpdate();
}

void DeferredAction::requestFromBlock() noexcept
{
    requestPending.store (true);
    triggerUpdateThroughPoll();
}

void DeferredAction::drain()
{
    if (cancelled.load())
        return;

    // Cleared before the run: a request made while it runs is served by the next update.
    if (requestPending.exchange (false) && requested)
        requested();

    // A cancel made meanwhile (the owner goes on another thread, waiting for this run) stops it.
    Action action;
    while (! cancelled.load() && queue.try_dequeue (consumerToken, action))
    {
        action();
        action = {};
    }
}

void DeferredAction::handleAsyncUpdate()
{
    drain();
}
} // namespace kvb
