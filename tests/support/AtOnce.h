#pragma once

#include <atomic>
#include <thread>

namespace kztest
{
/** Runs action (0) here and action (1) on another thread, both let go at the same moment, and
    returns once both are done. */
template <typename Action>
void runBothAtOnce (Action&& action)
{
    std::atomic<int> ready { 0 };
    const auto side = [&] (int which)
    {
        ++ready;
        // Yields, so a side that waits on a busy core leaves it to the other.
        while (ready.load() < 2)
            std::this_thread::yield();
        action (which);
    };
    std::thread other (side, 1);
    side (0);
    other.join();
}
} // namespace kztest
