#include "core/FlaggedAsyncUpdater.h"
#include "platform/SharedInstanceHolder.h"
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
// The message thread as the shared poll last saw it (it can change in a plug-in), by the kernel's
// id: the thread library gives an ended thread's id to the next thread it makes at once, so a
// new audio thread could pass for a message thread that ended (the framework's own, once a
// host's run loop took over); the kernel hands an id out again only after millions of others.
std::atomic<pid_t> knownMessageThread { 0 };

void noteMessageThread() noexcept
{
    knownMessageThread.store (gettid());
}
} // namespace

//==============================================================================
/** One 10 ms timer for all updaters of the process; it lives while any updater is started.
    Registration takes a lock (message thread or a host's construction thread); raising a
    flag only stores two atomics, so the audio thread never meets the lock.

    It ends on the message thread: stopping a timer does not wait for a callback already
    running there, and the last updater may go on a host's thread while it runs. */
class FlaggedAsyncUpdater::SharedPoll : private juce::Timer
{
public:
    SharedPoll()
    {
        ++numAlive;
        startTimer (10);
    }

    ~SharedPoll() override
    {
        stopTimer();
        --numAlive;
    }

    static std::shared_ptr<SharedPoll> getInstance()
    {
        return holder().lockOrCreate ([] { return std::shared_ptr<SharedPoll> (new SharedPoll(), endOnMessageThread); });
    }

    static std::shared_ptr<SharedPoll> getInstanceIfAlive() { return holder().lockIfAlive(); }

    static inline std::atomic<int> numAlive { 0 };

    void add (FlaggedAsyncUpdater& updater)
    {
        const juce::ScopedLock sl (lock);
        if (std::find (updaters.begin(), updaters.end(), &updater) == updaters.end())
            updaters.push_back (&updater);

        // A flag raised before the updater joined is picked up by the next poll.
        if (updater.raisedElsewhere.load())
            anyRaised.store (true);
    }

    void remove (FlaggedAsyncUpdater& updater)
    {
        const juce::ScopedLock sl (lock);
        updaters.erase (std::remove (updaters.begin(), updaters.end(), &updater), updaters.end());
    }

    int size() const
    {
        const juce::ScopedLock sl (lock);
        return (int) updaters.size();
    }

    /** Marks that some updater has a flag raised; any thread. */
    void raise() noexcept { anyRaised.store (true); }

private:
    /** Deletes the poll here when this is the message thread, else in a message to it. A
        message that never runs (the message manager went first) deletes it with itself;
        then no callback can be running. */
    static void endOnMessageThread (SharedPoll* poll)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            delete poll;
            return;
        }

        struct Ending : public juce::MessageManager::MessageBase
        {
            explicit Ending (SharedPoll* p) : ending (p) {}
            void messageCallback() override { ending.reset(); }
            std::unique_ptr<SharedPoll> ending;
        };
        (new Ending (poll))->post();
    }

    static kvb::SharedInstanceHolder<SharedPoll>& holder()
    {
        static kvb::SharedInstanceHolder<SharedPoll> instance;
        return instance;
    }

    void timerCallback() override
    {
        noteMessageThread();
        if (! anyRaised.load() || ! anyRaised.exchange (false))
            return;

        // Only posts the updates: an update may delete other updaters, which then leave the
        // list under this (re-entrant) lock while it is walked.
        const juce::ScopedLock sl (lock);
        for (auto* updater : updaters)
            if (updater->raisedElsewhere.load() && updater->raisedElsewhere.exchange (false))
                updater->triggerAsyncUpdate();
    }

    juce::CriticalSection lock;
    std::vector<FlaggedAsyncUpdater*> updaters;
    std::atomic<bool> anyRaised { false };
};

//==============================================================================
/** The update message. The queue and the updater share it, and it outlives the updater: a
    message still queued when the updater has gone finds no owner and runs nothing. An update
    runs only while the owner is set and is counted meanwhile, so ending the deliveries can
    wait for one that has passed the check. */
class FlaggedAsyncUpdater::Delivery : public juce::CallbackMessage
{
public:
    explicit Delivery (FlaggedAsyncUpdater& updater) : owner (&updater) {}

    void messageCallback() override { deliver(); }

    /** Runs the owner's update when one is pending; message thread. */
    void deliver()
    {
        const Ptr keepAlive (this); // the update may delete its updater, and the reference it holds
        FlaggedAsyncUpdater* target = nullptr;
        {
            const std::lock_guard<std::mutex> sl (lock);
            if (owner == nullptr || ! pending.exchange (false))
                return;
            target = owner;
            runner = juce::Thread::getCurrentThreadId();
            ++running;
        }

        target->handleAsyncUpdate();

        {
            const std::lock_guard<std::mutex> sl (lock);
            if (--running == 0)
                runner = nullptr;
        }
        ended.notify_all();
    }

    /** Sets the pending flag and posts the message unless it was set already. */
    void trigger()
    {
        if (! pending.exchange (true) && ! post())
            pending.store (false); // no queue: nothing would ever clear the flag
    }

    /** Takes the owner away, waiting for an update under way on another thread. */
    void endDeliveries()
    {
        std::unique_lock<std::mutex> sl (lock);
        owner = nullptr;
        pending.store (false);
        if (running > 0 && runner != juce::Thread::getCurrentThreadId())
            ended.wait (sl, [this] { return running == 0; });
    }

    std::atomic<bool> pending { false };

private:
    std::mutex lock;
    std::condition_variable ended;
    FlaggedAsyncUpdater* owner;              // under the lock
    int running = 0;                         // under the lock: updates under way (nested ones too)
    juce::Thread::ThreadID runner = nullptr; // under the lock: the thread they run on
};

//==============================================================================
FlaggedAsyncUpdater::FlaggedAsyncUpdater() : delivery (new Delivery (*this))
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        noteMessageThread();
        startUpdates();
    }
}

bool FlaggedAsyncUpdater::isMessageThread() noexcept
{
    return gettid() == knownMessageThread.load();
}

FlaggedAsyncUpdater::~FlaggedAsyncUpdater()
{
    cancelUpdate();
}

void FlaggedAsyncUpdater::startUpdates()
{
    if (poll == nullptr)
    {
        poll = SharedPoll::getInstance();
        joinedPoll.store (poll.get());
    }
    poll->add (*this);
}

void FlaggedAsyncUpdater::triggerUpdate() noexcept
{
    if (isMessageThread())
    {
        triggerAsyncUpdate();
        return;
    }

    triggerUpdateThroughPoll();
}

void FlaggedAsyncUpdater::triggerUpdateThroughPoll() noexcept
{
    raisedElsewhere.store (true);
    if (auto* p = joinedPoll.load())
        p->raise();
}

void FlaggedAsyncUpdater::cancelUpdate()
{
    if (poll != nullptr)
        poll->remove (*this);
    raisedElsewhere.store (false);
    delivery->endDeliveries();
}

void FlaggedAsyncUpdater::triggerAsyncUpdate()
{
    delivery->trigger();
}

void FlaggedAsyncUpdater::cancelPendingUpdate() noexcept
{
    delivery->pending.store (false);
}

void FlaggedAsyncUpdater::handleUpdateNowIfNeeded()
{
    delivery->deliver();
}

bool FlaggedAsyncUpdater::isUpdatePending() const noexcept
{
    return delivery->pending.load();
}

int FlaggedAsyncUpdater::getNumPolledUpdaters()
{
    auto p = SharedPoll::getInstanceIfAlive();
    return p != nullptr ? p->size() : 0;
}

int FlaggedAsyncUpdater::getNumSharedPolls()
{
    return SharedPoll::numAlive.load();
}
