#include "core/DeferredAction.h"

namespace kvb
{
DeferredAction::DeferredAction (std::size_t capacity)
    : queue (capacity), consumerToken (queue)
{
    startTimer (10);
}

DeferredAction::~DeferredAction()
{
    stopTimer();
}

bool DeferredAction::post (Action action)
{
    const auto queued = queue.enqueue (std::move (action));
    pending.exchange (true);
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

void DeferredAction::timerCallback()
{
    bool expected = true;
    if (! pending.compare_exchange_strong (expected, false))
        return;
    drain();
}
} // namespace kvb
