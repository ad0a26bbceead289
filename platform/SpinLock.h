#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace kvb
{
/** The code base's spin lock: one compare-and-swap, up to 20 immediate retries,
    then retries with a yield between them. Never used on the audio thread except
    through tryLock. */
class SpinLock
{
public:
    /** Takes the lock, yielding the thread while it stays contended. */
    void lock() noexcept
    {
        if (tryLock())
            return;
        for (int i = 0; i < 20; ++i)
            if (tryLock())
                return;
        while (! tryLock())
            std::this_thread::yield();
    }

    /** One attempt; true when the lock was taken. */
    bool tryLock() noexcept
    {
        std::int32_t expected = 0;
        return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire);
    }

    void unlock() noexcept { flag.exchange (0, std::memory_order_release); }

    /** RAII holder. */
    struct ScopedLock
    {
        explicit ScopedLock (SpinLock& l) noexcept : lockRef (l) { lockRef.lock(); }
        ~ScopedLock() { lockRef.unlock(); }
        SpinLock& lockRef;
    };

private:
    std::atomic<std::int32_t> flag { 0 };
};
} // namespace kvb
