#include "PresetBrowserTestSupport.h"
#include "ui/controls/MainToolbarButton.h"

#include <atomic>
#include <thread>

namespace
{
class PresetBarThreads : public kztest::PresetBrowserFixture
{
};
} // namespace

// A host restoring state on its own thread while the message thread is busy (here: waiting for
// that very thread) must not deadlock: the bar hands its work to the message thread instead of
// waiting for the message-manager lock. The work arrives once the message thread runs again.
TEST_F (PresetBarThreads, WorkerAnnouncingAPresetChangeWhileTheMessageThreadIsBusy)
{
    auto& b = makeBar();
    auto state = kztest::stateWithGain (0.6);
    const auto user = manager->addPreset (kvb::Preset ("Mine", "User", state.get(), "", {}));
    b.presetsListChanged();
    kztest::runMessageLoopFor (20);
    ASSERT_EQ (b.getComboBox().getText(), "Default");

    std::atomic<bool> done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    std::thread host ([&]
    {
        manager->loadPreset (user, nullptr); // dirty and current-preset notifications on this thread
        manager->setDirty (true);
        done = true;
    });

    // Busy on the message thread: no message is dispatched while waiting.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (! done && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE (done) << "the worker waited for the message thread";

    // Set the worker free in any case before joining it.
    hostDone.runMessageLoopUntilTrue (10000);
    host.join();

    kztest::runMessageLoopFor (30);
    EXPECT_EQ (b.getComboBox().getText(), "Mine*");
    b.getActionToolbar()->setBounds (0, 0, 300, 32);
    EXPECT_TRUE (b.getActionToolbar()->getDeleteButton().isVisible()) << "the menu was rebuilt for the user preset";
}

// Name updates from other threads while the message thread reads the display text: the
// text is handed over under its lock (ThreadSanitizer sees the reads here race with the
// writes otherwise; nothing else orders them), and the box ends with the last state.
TEST_F (PresetBarThreads, DisplayNameComposedOnOtherThreads)
{
    auto& b = makeBar();
    std::atomic<int> running { 4 };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back ([&b, &running, this, t]
        {
            for (int i = 0; i < 200; ++i)
            {
                if (t == 0)
                    manager->setDirty ((i & 1) == 0);
                b.updatePresetName();
                b.presetDirtyStateChanged();
                b.presetsListChanged();
            }
            running.fetch_sub (1, std::memory_order_relaxed);
        });

    // Relaxed on purpose: the loop must not synchronise with the workers by itself.
    while (running.load (std::memory_order_relaxed) > 0)
        juce::ignoreUnused (b.getDisplayText());
    for (auto& w : workers)
        w.join();

    manager->setDirty (false);
    kztest::runMessageLoopFor (30);
    EXPECT_EQ (b.getDisplayText(), "Default");
    EXPECT_EQ (b.getComboBox().getText(), "Default");
}
