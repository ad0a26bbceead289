#include <gtest/gtest.h>
#include "core/DeferredAction.h"
#include "core/FlaggedAsyncUpdater.h"
#include "support/MessagePump.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct CountingUpdater : public FlaggedAsyncUpdater
{
    CountingUpdater() = default;
    void startUpdatesForTest() { startUpdates(); }
    ~CountingUpdater() override { cancelUpdate(); }

    void handleAsyncUpdate() override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        ++updates;
        if (onUpdate)
            onUpdate();
    }

    std::atomic<int> updates { 0 };
    std::function<void()> onUpdate;
};
} // namespace

// Every updater of the process is served by one poll that lives while some updater does.
TEST (FlaggedAsyncUpdater, UpdatersShareOnePollThatGoesWithTheLast)
{
    const auto before = FlaggedAsyncUpdater::getNumPolledUpdaters();
    {
        std::vector<std::unique_ptr<CountingUpdater>> updaters;
        for (int i = 0; i < 40; ++i)
            updaters.push_back (std::make_unique<CountingUpdater>());
        kvb::DeferredAction deferred (4);
        EXPECT_EQ (FlaggedAsyncUpdater::getNumPolledUpdaters(), before + 41);

        updaters.resize (10);
        EXPECT_EQ (FlaggedAsyncUpdater::getNumPolledUpdaters(), before + 11);
    }
    EXPECT_EQ (FlaggedAsyncUpdater::getNumPolledUpdaters(), before);
}

// Flags raised on other threads reach exactly the updaters that raised them, once per batch
// of raises, on the message thread; an updater started later on another thread (as a host
// builds a processor) gets a flag raised before it joined the poll.
TEST (FlaggedAsyncUpdater, FlagsRaisedOnOtherThreadsAreDeliveredOnTheMessageThread)
{
    CountingUpdater a, b, quiet;
    std::unique_ptr<CountingUpdater> builtElsewhere;

    std::thread raiser ([&]
    {
        for (int i = 0; i < 100; ++i)
        {
            a.triggerUpdate();
            b.triggerUpdate();
        }
        builtElsewhere = std::make_unique<CountingUpdater>();
        builtElsewhere->triggerUpdate();
        builtElsewhere->startUpdatesForTest();
    });
    raiser.join();

    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return a.updates > 0 && b.updates > 0 && builtElsewhere->updates > 0; }));
    kztest::runMessageLoopFor (60);
    EXPECT_EQ (a.updates.load(), 1);
    EXPECT_EQ (b.updates.load(), 1);
    EXPECT_EQ (builtElsewhere->updates.load(), 1);
    EXPECT_EQ (quiet.updates.load(), 0);

    // A second raise is a second update.
    std::thread ([&] { a.triggerUpdate(); }).join();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return a.updates == 2; }));
    EXPECT_EQ (b.updates.load(), 1);
}

// An update that deletes other raised updaters while the poll serves them: the deleted ones
// are not called, nothing touches freed memory (checked under the sanitizers).
TEST (FlaggedAsyncUpdater, AnUpdateMayDeleteOtherRaisedUpdaters)
{
    std::vector<std::unique_ptr<CountingUpdater>> updaters;
    for (int i = 0; i < 8; ++i)
        updaters.push_back (std::make_unique<CountingUpdater>());

    updaters[0]->onUpdate = [&]
    {
        for (size_t i = 1; i < updaters.size(); ++i)
            updaters[i].reset();
    };

    std::thread ([&] { for (auto& u : updaters) u->triggerUpdate(); }).join();
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return updaters[0]->updates > 0; }));
    kztest::runMessageLoopFor (60);
    EXPECT_EQ (updaters[0]->updates.load(), 1);
    for (size_t i = 1; i < updaters.size(); ++i)
        EXPECT_EQ (updaters[i], nullptr);
}

// A flag raised and then cancelled (the owner's destructor) delivers nothing.
TEST (FlaggedAsyncUpdater, CancelledFlagIsNotDelivered)
{
    CountingUpdater u;
    std::thread ([&] { u.triggerUpdate(); }).join();
    u.cancelUpdate();
    kztest::runMessageLoopFor (60);
    EXPECT_EQ (u.updates.load(), 0);
}

// A host builds and deletes the last updater on a thread of its own (a processor whose editor
// never opened) while the message thread runs the shared poll's timer. Stopping a timer does not
// wait for a callback that is running, so the poll must end on the message thread; a poll freed
// under a running callback shows as a race under ThreadSanitizer.
TEST (FlaggedAsyncUpdaterThreads, ThePollEndsOnTheMessageThreadWhenAHostThreadDropsTheLastUpdater)
{
    ASSERT_EQ (FlaggedAsyncUpdater::getNumPolledUpdaters(), 0);
    ASSERT_TRUE (kztest::runMessageLoopUntilReady ([] { return FlaggedAsyncUpdater::getNumSharedPolls() == 0; }, 20000));

    auto hostBuildsAndDrops = []
    {
        auto updater = std::make_unique<CountingUpdater>();
        updater->startUpdatesForTest();
        updater->triggerUpdate();
        updater.reset();
    };

    std::thread (hostBuildsAndDrops).join();
    EXPECT_EQ (FlaggedAsyncUpdater::getNumSharedPolls(), 1) << "the poll ended on the host's thread";
    EXPECT_TRUE (kztest::runMessageLoopUntil ([] { return FlaggedAsyncUpdater::getNumSharedPolls() == 0; }, 20000));

    // The same while the message thread serves the poll's timer.
    std::atomic<bool> done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    std::thread host ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            hostBuildsAndDrops();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        done = true;
    });
    EXPECT_TRUE (hostDone.runMessageLoopUntilTrue (30000));
    host.join();
    // The message loop ran while the host worked: the last poll may have ended already.
    EXPECT_TRUE (kztest::runMessageLoopUntilReady ([] { return FlaggedAsyncUpdater::getNumSharedPolls() == 0; }, 20000));
}

namespace
{
/** How long a cancel that does not wait is given to return while the update runs: it returns
    at once, so this only bounds how long a correct run is held up. */
constexpr double cancelGraceMs = 200.0;

/** Holds the message thread inside an update until another thread has started to cancel it,
    then gives the cancel the grace to return, and notes whether it did meanwhile. */
struct HeldUpdater : public FlaggedAsyncUpdater
{
    ~HeldUpdater() override { cancelUpdate(); }

    void handleAsyncUpdate() override
    {
        inUpdate = true;
        kztest::spinUntil ([this] { return cancelStarted.load(); });
        const auto end = juce::Time::getMillisecondCounterHiRes() + cancelGraceMs;
        while (! cancelReturned.load() && juce::Time::getMillisecondCounterHiRes() < end)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        returnedDuringUpdate = cancelReturned.load();
        ++updates;
    }

    std::atomic<bool> inUpdate { false }, cancelStarted { false }, cancelReturned { false }, returnedDuringUpdate { false };
    std::atomic<int> updates { 0 };
};
} // namespace

// A host's thread deletes an updater while its update runs on the message thread: the cancel
// returns only once the update has, and no update starts after it.
TEST (FlaggedAsyncUpdaterThreads, ACancelOnAnotherThreadWaitsForTheRunningUpdate)
{
    auto updater = std::make_unique<HeldUpdater>();
    updater->triggerUpdate();

    std::thread host ([&]
    {
        kztest::spinUntil ([&] { return updater->inUpdate.load(); });
        updater->cancelStarted = true;
        updater->cancelUpdate();
        updater->cancelReturned = true;
    });
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return updater->updates.load() == 1; }));
    host.join();
    EXPECT_FALSE (updater->returnedDuringUpdate.load()) << "the cancel returned while the update ran";

    updater->triggerUpdate();
    std::thread ([&] { updater->triggerUpdate(); }).join();
    kztest::runMessageLoopPastTimers (10);
    EXPECT_EQ (updater->updates.load(), 1) << "an update ran after the cancel";
}

// Where a cancel must not wait: inside the update itself (an update that deletes its own
// updater), and under the message manager's lock, which the message thread grants only between
// messages while it waits for the lock's holder. Either would hang here.
TEST (FlaggedAsyncUpdaterThreads, ACancelNeverWaitsForItselfOrForAMessageThreadThatWaitsForIt)
{
    struct SelfDeleting : public CountingUpdater
    {
        std::unique_ptr<SelfDeleting>* owner = nullptr;
        void handleAsyncUpdate() override { owner->reset(); }
    };
    auto selfDeleting = std::make_unique<SelfDeleting>();
    selfDeleting->owner = &selfDeleting;
    std::thread ([&] { selfDeleting->triggerUpdate(); }).join();
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return selfDeleting == nullptr; }));

    auto locked = std::make_unique<CountingUpdater>();
    std::atomic<bool> done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    std::thread host ([&]
    {
        for (int round = 0; round < 20; ++round)
        {
            locked->triggerUpdate();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            const juce::MessageManagerLock mml;
            locked->cancelUpdate();
        }
        done = true;
    });
    EXPECT_TRUE (hostDone.runMessageLoopUntilTrue());
    host.join();
}

// In a plug-in the message thread can end (the framework's own one, once a host's run loop takes
// over) and the system then hands its id to the next thread it makes, an audio thread say. That
// thread is no message thread: a flag it raised would post a message, which locks and allocates.
TEST (FlaggedAsyncUpdaterThreads, AThreadGivenTheIdOfAMessageThreadThatEndedIsNoMessageThread)
{
    auto* messageManager = juce::MessageManager::getInstance();
    juce::Thread::ThreadID endedId = nullptr;
    std::thread ([&]
    {
        messageManager->setCurrentThreadAsMessageThread();
        const CountingUpdater madeOnThisMessageThread;
        endedId = juce::Thread::getCurrentThreadId();
    }).join();
    messageManager->setCurrentThreadAsMessageThread();

    // The C library keeps an ended thread's stack for the next one, and its id with it.
    bool reused = false, takenForMessageThread = false;
    for (int attempt = 0; attempt < 50 && ! reused; ++attempt)
        std::thread ([&]
        {
            reused = juce::Thread::getCurrentThreadId() == endedId;
            takenForMessageThread = FlaggedAsyncUpdater::isMessageThread();
        }).join();
    ASSERT_TRUE (reused) << "no thread was given the ended thread's id: the case cannot be made here";
    EXPECT_FALSE (takenForMessageThread);

    // The thread that is the message thread now is known as one once an updater is made on it.
    const CountingUpdater madeHere;
    EXPECT_TRUE (FlaggedAsyncUpdater::isMessageThread());
}
