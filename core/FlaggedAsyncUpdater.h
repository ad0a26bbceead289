#pragma once

#include <juce_events/juce_events.h>
#include <atomic>

/** An asynchronous updater whose subclasses keep their own pending flags: any thread
    sets a flag and calls triggerUpdate(); the update then runs once on the message
    thread and handles every flag that is set.

    Built on the message thread it starts at once: its timer runs on that thread too, so it
    cannot fire before construction ends. A class that a host may construct on a thread of
    its own (the processor and what it builds) calls startUpdates() as the last step of its
    constructor instead, since from there the timer could call into an object still being
    built. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater,
                            private juce::Timer
{
public:
    FlaggedAsyncUpdater()
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            startUpdates();
    }

    ~FlaggedAsyncUpdater() override { cancelUpdate(); }

    /** Any thread, the audio thread included. On the message thread this triggers the
        update; elsewhere it only raises an atomic flag that a 10 ms timer turns into the
        update, because posting the update message locks the queue and may allocate. */
    void triggerUpdate() noexcept
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            triggerAsyncUpdate();
        else
            raisedElsewhere.store (true);
    }

    /** Drops a pending update and stops the timer; for destructors of subclasses. */
    void cancelUpdate()
    {
        stopTimer();
        raisedElsewhere.store (false);
        cancelPendingUpdate();
    }

protected:
    /** Starts turning flags raised off the message thread into the update; any thread, more than once too. */
    void startUpdates() { startTimer (10); }

private:
    void timerCallback() override
    {
        if (raisedElsewhere.load() && raisedElsewhere.exchange (false))
        {
            triggerAsyncUpdate();
            handleUpdateNowIfNeeded();
        }
    }

    std::atomic<bool> raisedElsewhere { false };
};
