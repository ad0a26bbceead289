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
