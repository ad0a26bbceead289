#pragma once

#include "core/DeferredAction.h"
#include "effects/EffectBase.h"
#include <functional>
#include <mutex>

namespace zbd
{
class ChainIOStage;

/** Keeps the rest states of a graph's nodes, one per oversampling factor the stage offers, for
    the rate and block size the graph was prepared for, and puts the nodes back at rest from
    them on the audio thread (a switch of bypass or factor), which then only copies.

    Rests are kept off the audio thread: at a prepare, and on the message thread, one node and
    rate per message, once a node parameter moved or a node joined (one that comes back, as by
    an undo, holds rests kept for the set-up it left, which are kept again for this one); a
    thread that waits for the message thread then waits for one warm-up at most. None is refreshed while a change is made
    quietly (a state call): the change asks again when it is done. A refresh still pending when
    the keeper goes is dropped, and one under way is waited for. */
class RestKeeper
{
public:
    /** The graph's fixed nodes and its effects, and the stage whose factors the rests are kept
        for; isChanging tells whether a change is being made quietly. They outlive the keeper. */
    RestKeeper (const ChainIOStage& stage, EffectBase& inputNode, EffectBase& outputNode,
                const juce::OwnedArray<EffectBase>& effects, std::function<bool()> isChanging);
    ~RestKeeper();

    /** Drops a pending refresh and waits for one under way; none runs from then on. For the
        owner, before the nodes or anything isChanging reads go. Any thread; never with the lock held. */
    void cancelRefresh() { refresh.cancel(); }

    /** Serialises the keeping with what it reads: whoever adds or removes a node, or prepares
        the nodes, holds it meanwhile. Never taken on the audio thread. */
    std::mutex& getLock() noexcept { return lock; }

    /** The rate and the most samples per block (at factor 1) that rests are kept for from now
        on; the caller holds the lock. */
    void setUp (double sampleRate, int blockSize) noexcept;

    /** Keeps the node's rests for every factor the stage offers; the caller holds the lock. */
    void keep (EffectBase& node);

    /** Asks for the stale rests to be kept again on the message thread. Any thread, the audio
        thread included. */
    void requestRefresh() noexcept { refresh.request(); }

    /** Puts the fixed nodes and every effect node back at rest at this factor, for the given
        rate and most samples per block at factor 1, from the kept rests. Audio thread. */
    void putBackAtRest (int factor, double sampleRate, int blockSize);

private:
    void refreshStale();

    const ChainIOStage& stage;
    EffectBase& inputNode;
    EffectBase& outputNode;
    const juce::OwnedArray<EffectBase>& effects;
    const std::function<bool()> isChanging;

    std::mutex lock;
    double restRate = 0.0;
    int restBlockSize = 0;
    kvb::DeferredAction refresh { 1, [this] { refreshStale(); } };

    JUCE_DECLARE_NON_COPYABLE (RestKeeper)
};
} // namespace zbd
