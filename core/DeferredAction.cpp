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
    cancelUpdate();
}

bool DeferredAction::post (Action action)
{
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

void DeferredAction::drain()
{
    // Cleared before the run: a request made while it runs is served by the next update.
    if (requestPending.exchange (false) && requested)
        requested();

    Action action;
    while (queue.try_dequeue (consumerToken, action))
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
