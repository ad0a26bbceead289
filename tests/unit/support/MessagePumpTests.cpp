#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/MessagePump.h"

#include <atomic>
#include <thread>

// A wait whose condition already holds shows nothing of the event it waits for: it fails the
// test instead of passing by chance.
TEST (MessagePump, AWaitWhoseConditionAlreadyHoldsFails)
{
    bool happened = true;
    EXPECT_NONFATAL_FAILURE (kztest::Awaited ([&] { return happened; }), "held before its event");
    EXPECT_NONFATAL_FAILURE (kztest::runMessageLoopUntil ([&] { return happened; }), "held before its event");
}

TEST (MessagePump, AwaitedEventsOfOtherThreadsMayBeOverBeforeTheWait)
{
    std::atomic<bool> done { false };
    const kztest::Awaited finished ([&] { return done.load(); });
    std::thread ([&] { done = true; }).join();
    EXPECT_TRUE (finished.runMessageLoopUntilTrue());

    bool posted = false;
    juce::MessageManager::callAsync ([&] { posted = true; });
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return posted; }));
}
