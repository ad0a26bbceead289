#include "core/DeferredAction.h"

namespace kvb
{
DeferredAction::DeferredAction (std::size_t capacity)
    : queue (capacity), consumerToken (queue)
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
    triggerUpdate();
    return queued;
}

void DeferredAction::drain()
{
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
