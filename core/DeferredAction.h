#pragma once

#include "core/FlaggedAsyncUpdater.h"
#include <juce_events/juce_events.h>
#include <concurrentqueue/concurrentqueue.h>
#include <atomic>
#include <new>
#include <type_traits>

namespace kvb
{
/** Carries work from other threads to the message thread, without locks; the updaters' shared
    poll drains it. Two ways in:
    - request() asks for the one action given at construction; it only raises flags, so the
      audio thread uses it (requests made before the action ran are served by one run);
    - post() queues any callable, its captures inline in the queue element, and wakes the
      message thread at once (a thread may wait for the action). The queue may allocate (a
      thread's first post, a full block), so the audio thread never posts.
    Its owner calls cancel() first when it goes: nothing runs afterwards, and a run under way
    on the message thread has returned. An action dropped unrun is destroyed: one that a thread
    waits for releases it from its destructor. */
class DeferredAction : private FlaggedAsyncUpdater
{
public:
    static constexpr std::size_t inlineSize = 256;

    /** A move-only callable stored in place; larger captures do not compile. */
    class Action
    {
    public:
        Action() noexcept = default;

        template <typename Fn, typename = std::enable_if_t<! std::is_same_v<std::decay_t<Fn>, Action>>>
        Action (Fn&& fn) noexcept (std::is_nothrow_move_constructible_v<std::decay_t<Fn>>)
        {
            using F = std::decay_t<Fn>;
            static_assert (sizeof (F) <= inlineSize, "the action's captures do not fit inline");
            static_assert (alignof (F) <= alignof (std::max_align_t), "over-aligned captures");
            new (storage) F (std::forward<Fn> (fn));
            ops = &opsFor<F>;
        }

        Action (Action&& other) noexcept { moveFrom (other); }
        Action& operator= (Action&& other) noexcept
        {
            if (this != &other)
            {
                reset();
                moveFrom (other);
            }
            return *this;
        }
        ~Action() { reset(); }

        void operator()() { if (ops != nullptr) ops->call (storage); }
        explicit operator bool() const noexcept { return ops != nullptr; }

    private:
        struct Ops
        {
            void (*call) (void*);
            void (*move) (void* to, void* from) noexcept;
            void (*destroy) (void*) noexcept;
        };

        template <typename F>
        static inline const Ops opsFor {
            [] (void* p) { (*static_cast<F*> (p))(); },
            [] (void* to, void* from) noexcept { new (to) F (std::move (*static_cast<F*> (from))); static_cast<F*> (from)->~F(); },
            [] (void* p) noexcept { static_cast<F*> (p)->~F(); }
        };

        void moveFrom (Action& other) noexcept
        {
            ops = other.ops;
            if (ops != nullptr)
                ops->move (storage, other.storage);
            other.ops = nullptr;
        }

        void reset() noexcept
        {
            if (ops != nullptr)
                ops->destroy (storage);
            ops = nullptr;
        }

        alignas (std::max_align_t) unsigned char storage[inlineSize];
        const Ops* ops = nullptr;
    };

    /** Creates the queue with room for the given number of actions, and keeps the action that
        request() runs (none when empty); any thread. */
    explicit DeferredAction (std::size_t capacity, Action requestedAction = {});
    ~DeferredAction() override;

    /** Queues the action from any thread but the audio thread; false when the queue could not
        take it (the action is then destroyed without running). */
    bool post (Action action);

    /** Asks for the action given at construction to run on the message thread; any thread, the
        audio thread included: never allocates, locks or posts a message. */
    void request() noexcept;

    /** As request(), but through the shared poll on the message thread too: for a block, which
        never posts a message whichever thread runs it. */
    void requestFromBlock() noexcept;

    /** Runs a pending request and everything queued so far on the calling (message) thread.
        An action may cancel this object, but not delete it. */
    void drain();

    /** Ends the action for good: drops a pending request, destroys what is queued without
        running it, refuses later posts, and waits for a run under way on the message thread
        (see FlaggedAsyncUpdater::cancelUpdate, also for what it never waits for). Any thread;
        the destructor calls it too. */
    void cancel();

private:
    void handleAsyncUpdate() override;

    moodycamel::ConcurrentQueue<Action> queue;
    moodycamel::ConsumerToken consumerToken;
    Action requested;
    std::atomic<bool> requestPending { false };
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (DeferredAction)
};
} // namespace kvb
