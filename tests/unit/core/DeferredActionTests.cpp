#include <gtest/gtest.h>
#include "core/DeferredAction.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <thread>

TEST (DeferredAction, RunsPostedActionsInOrderOnTheMessageThread)
{
    kvb::DeferredAction deferred (32);
    std::vector<int> ran;
    deferred.post ([&ran] { ran.push_back (1); });
    deferred.post ([&ran] { ran.push_back (2); });
    EXPECT_TRUE (ran.empty());

    kztest::runMessageLoopUntil ([&ran] { return ran.size() == 2; });
    EXPECT_EQ (ran, (std::vector<int> { 1, 2 }));
}

TEST (DeferredAction, PostsFromOtherThreadsArrive)
{
    kvb::DeferredAction deferred (32);
    std::atomic<int> sum { 0 };
    std::thread a ([&] { for (int i = 0; i < 50; ++i) deferred.post ([&sum] { sum += 1; }); });
    std::thread b ([&] { for (int i = 0; i < 50; ++i) deferred.post ([&sum] { sum += 2; }); });
    a.join();
    b.join();
    deferred.drain();
    EXPECT_EQ (sum.load(), 150);
}

TEST (DeferredAction, QueuedActionsAreDestroyedWithoutRunningWithTheirOwner)
{
    auto alive = std::make_shared<int> (0);
    bool ran = false;
    {
        kvb::DeferredAction deferred (4);
        deferred.post ([alive, &ran] { ran = true; });
        EXPECT_EQ (alive.use_count(), 2);
    }
    EXPECT_FALSE (ran);
    EXPECT_EQ (alive.use_count(), 1);
}

// The audio thread's way in: requests from threads that never used the object before allocate
// nothing, and the requests made before the action ran are served by one run on the message thread.
TEST (DeferredAction, RequestsFromNewThreadsAllocateNothingAndRunTheActionOnceOnTheMessageThread)
{
    std::atomic<int> runs { 0 };
    kvb::DeferredAction deferred (4, [&runs]
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        ++runs;
    });

    std::size_t allocations = 0;
    for (int thread = 0; thread < 3; ++thread)
        std::thread ([&]
        {
            const kztest::AllocationCounter counter;
            for (int i = 0; i < 1000; ++i)
                deferred.request();
            allocations += counter.count();
        }).join();
    EXPECT_EQ (allocations, 0u);

    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return runs.load() > 0; }, 20000));
    kztest::runMessageLoopPastTimers (10);
    EXPECT_EQ (runs.load(), 1);
}

// The owner's end: what is queued is destroyed unrun, right away (not with the object), a
// pending request is dropped, and later posts are refused; the object goes on existing.
TEST (DeferredAction, ACancelDropsTheQueueAndThePendingRequestForGood)
{
    auto alive = std::make_shared<int> (0);
    std::atomic<int> runs { 0 };
    kvb::DeferredAction deferred (4, [&runs] { ++runs; });

    deferred.post ([alive, &runs] { ++runs; });
    std::thread ([&] { deferred.request(); }).join();
    deferred.cancel();
    EXPECT_EQ (alive.use_count(), 1) << "a dropped action outlived the cancel";

    EXPECT_FALSE (deferred.post ([alive, &runs] { ++runs; }));
    EXPECT_EQ (alive.use_count(), 1);
    deferred.request();
    deferred.requestFromBlock();
    kztest::runMessageLoopPastTimers (10);
    deferred.drain();
    EXPECT_EQ (runs.load(), 0);
}

// A host's thread ends the object while a posted action runs on the message thread: the cancel
// returns once the action has. A cancel made by the running action itself does not wait.
TEST (DeferredActionThreads, ACancelOnAnotherThreadWaitsForTheRunningAction)
{
    constexpr double graceMs = 200.0; // a cancel that does not wait returns well within it
    kvb::DeferredAction deferred (4);
    std::atomic<bool> inAction { false }, cancelStarted { false }, cancelReturned { false }, returnedDuringAction { false };
    std::atomic<int> runs { 0 };

    deferred.post ([&]
    {
        inAction = true;
        kztest::spinUntil ([&] { return cancelStarted.load(); });
        const auto end = juce::Time::getMillisecondCounterHiRes() + graceMs;
        while (! cancelReturned.load() && juce::Time::getMillisecondCounterHiRes() < end)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        returnedDuringAction = cancelReturned.load();
        ++runs;
    });
    deferred.post ([&] { ++runs; }); // behind it: dropped

    std::thread host ([&]
    {
        kztest::spinUntil ([&] { return inAction.load(); });
        cancelStarted = true;
        deferred.cancel();
        cancelReturned = true;
    });
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return runs.load() > 0; }));
    host.join();
    EXPECT_FALSE (returnedDuringAction.load()) << "the cancel returned while the action ran";
    kztest::runMessageLoopPastTimers (10);
    EXPECT_EQ (runs.load(), 1);

    kvb::DeferredAction selfCancelling (4);
    bool cancelledInside = false;
    selfCancelling.post ([&] { selfCancelling.cancel(); cancelledInside = true; });
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return cancelledInside; }));
}
