#pragma once

#include <juce_events/juce_events.h>
#include <atomic>

/** An asynchronous updater whose subclasses keep their own pending flags: any thread
    sets a flag and calls triggerUpdate(); the update then runs once on the message
    thread and handles every flag that is set. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater,
                            private juce::Timer
{
public:
    FlaggedAsyncUpdater() { startTimer (10); }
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
