#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

/** An asynchronous updater whose subclasses keep their own pending flags: any thread
    sets a flag and calls triggerUpdate(); the update then runs once on the message
    thread and handles every flag that is set.

    Flags raised off the message thread are picked up by one poll shared by every updater
    of the process (a 10 ms timer on the message thread that looks at a single atomic while
    nothing is raised), instead of a timer each: the idle cost no longer grows with the
    number of updaters.

    Built on the message thread it starts at once: the poll runs on that thread too, so it
    cannot reach an updater before construction ends. A class that a host may construct on
    a thread of its own (the processor and what it builds) calls startUpdates() as the last
    step of its constructor instead, since from there the poll could call into an object
    still being built.

    Its update message is its own rather than juce::AsyncUpdater's, whose cancel returns while
    an update it already let through runs (or is about to run) on the message thread: a host
    may delete its plug-in on any thread, and cancelUpdate() then waits for that update. */
class FlaggedAsyncUpdater
{
public:
    FlaggedAsyncUpdater();
    virtual ~FlaggedAsyncUpdater();

    /** Runs on the message thread, once for any number of triggers made before it ran. */
    virtual void handleAsyncUpdate() = 0;

    /** Any thread, the audio thread included. On the message thread this triggers the
        update; elsewhere it only raises atomic flags that the shared poll turns into the
        update, because posting the update message locks the queue and may allocate. */
    void triggerUpdate() noexcept;

    /** As triggerUpdate(), but through the shared poll on the message thread too: for code on
        the processing path, which never posts a message whichever thread runs it. */
    void triggerUpdateThroughPoll() noexcept;

    /** Posts the update message now, as juce::AsyncUpdater does; any thread but the audio
        thread (the post takes the queue's lock). */
    void triggerAsyncUpdate();
    /** Drops a pending update; one already running goes on. */
    void cancelPendingUpdate() noexcept;
    /** Runs a pending update now; message thread. */
    void handleUpdateNowIfNeeded();
    bool isUpdatePending() const noexcept;

    /** Whether the calling thread is the message thread, for code that the audio thread runs
        too: it never locks, unlike JUCE 7.0.5's MessageManager::existsAndIsCurrentThread().
        A thread that has just become the message thread (a plug-in's editor joined the host's
        loop) is taken for another one until the shared poll has run there, so a caller then
        takes its other-thread path, which must work on the message thread as well. */
    static bool isMessageThread() noexcept;

    /** Ends the updates for good: drops a pending one, leaves the shared poll, and waits for an
        update running on another thread (the message thread) until it has returned; no update
        starts afterwards. The final class calls it first in its destructor, before anything its
        update uses goes; any thread, more than once too.

        It never waits for itself: called from inside the update (an update that deletes its
        updater) it returns at once. It waits only while the update runs, so a message thread
        that waits for the calling thread elsewhere (a host's call, the message manager's lock
        held by the caller, which the message thread grants only between messages) does not
        block it. The update must not wait for whatever the caller holds while it cancels. */
    void cancelUpdate();

    /** The number of updaters the shared poll serves right now; for tests. */
    static int getNumPolledUpdaters();

    /** The number of shared polls that exist, one the message thread has still to end included; for tests. */
    static int getNumSharedPolls();

protected:
    /** Starts turning flags raised off the message thread into the update; any thread, more than once too. */
    void startUpdates();

private:
    class SharedPoll;
    friend class SharedPoll;
    class Delivery;

    juce::ReferenceCountedObjectPtr<Delivery> delivery; // the update message, shared with the queue
    std::shared_ptr<SharedPoll> poll;               // keeps the shared poll alive
    std::atomic<SharedPoll*> joinedPoll { nullptr }; // what triggerUpdate() may read from any thread
    std::atomic<bool> raisedElsewhere { false };

    JUCE_DECLARE_NON_COPYABLE (FlaggedAsyncUpdater)
};
