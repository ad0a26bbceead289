#include "core/FlaggedAsyncUpdater.h"
#include "platform/SharedInstanceHolder.h"
#include <algorithm>
#include <vector>

//==============================================================================
/** One 10 ms timer for all updaters of the process; it lives while any updater is started.
    Registration takes a lock (message thread or a host's construction thread); raising a
    flag only stores two atomics, so the audio thread never meets the lock. */
class FlaggedAsyncUpdater::SharedPoll : private juce::Timer
{
public:
    SharedPoll() { startTimer (10); }
    ~SharedPoll() override { stopTimer(); }

    static std::shared_ptr<SharedPoll> getInstance() { return holder().lockOrCreate(); }
    static std::shared_ptr<SharedPoll> getInstanceIfAlive() { return holder().lockIfAlive(); }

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
    static kvb::SharedInstanceHolder<SharedPoll>& holder()
    {
        static kvb::SharedInstanceHolder<SharedPoll> instance;
        return instance;
    }

    void timerCallback() override
    {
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
FlaggedAsyncUpdater::FlaggedAsyncUpdater()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        startUpdates();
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
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        triggerAsyncUpdate();
        return;
    }

    raisedElsewhere.store (true);
    if (auto* p = joinedPoll.load())
        p->raise();
}

void FlaggedAsyncUpdater::cancelUpdate()
{
    if (poll != nullptr)
        poll->remove (*this);
    raisedElsewhere.store (false);
    cancelPendingUpdate();
}

int FlaggedAsyncUpdater::getNumPolledUpdaters()
{
    auto p = SharedPoll::getInstanceIfAlive();
    return p != nullptr ? p->size() : 0;
}
