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
        // Spins rather than yields, so that both sides are running when they go: a busy core
        // takes the spinning side off at the end of its time slice all the same.
        while (ready.load() < 2) {}
        action (which);
    };
    std::thread other (side, 1);
    side (0);
    other.join();
}
} // namespace kztest
