#pragma once

#include <atomic>

namespace kvb
{
/** Hands a value from one writer to one reader without either waiting: the writer fills its
    own copy and publishes it, the reader takes the newest published copy. Three copies, so
    neither ever touches the one the other holds. Callers that may write from several threads
    serialise their writes themselves. */
template <typename Value>
class TripleBuffer
{
public:
    /** The copy the writer fills before publish(). Writer only. */
    Value& toWrite() noexcept { return values[back]; }

    /** Makes the written copy the newest one. Writer only. */
    void publish() noexcept { back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & indexMask; }

    /** The newest published copy (a value-initialised one before the first); it stays the
        reader's until its next call. Reader only. */
    const Value& read() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) != 0)
            front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        return values[front];
    }

private:
    static constexpr int indexMask = 3, freshBit = 4;

    Value values[3] {};
    std::atomic<int> middle { 1 };
    int back = 0, front = 2;
};
} // namespace kvb
