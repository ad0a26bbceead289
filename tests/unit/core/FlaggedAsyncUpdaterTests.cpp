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
