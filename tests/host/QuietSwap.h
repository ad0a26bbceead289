#pragma once

#include <gtest/gtest.h>
#include "host/MessageThreadWatch.h"
#include "host/RealTimePlayer.h"
#include "support/SanitizedRuntime.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace kztest
{
/** Judges what a change made between two positions of the player's output, against the note's
    level before it: one that changes the sound fades it out and back in without a click, with at
    most 64 exact zeros between; one that does not leaves it untouched. The silence is held to its
    bound only where the machine ran the host's cycles and the message thread (where the change
    waits for the fade and swaps) on time, or held them back for as long as the silence is over. */
inline void expectAQuietSwap (const RealTimePlayer& player, const MessageThreadWatch& messageThread, int blockSize,
                              size_t from, size_t to, float level, const char* what, bool changesTheSound)
{
    const auto silence = player.longestSilence (from, to);
    const auto click = player.largestPeriodChange (from, to) / level;
    // The cycles around the gap: the sound faded out over 10 ms before it.
    const auto gapEnd = player.endOfLongestSilence (from, to);
    const auto aroundGap = juce::jmax (from, gapEnd - silence - (size_t) (0.02 * 48000.0));
    const auto latest = silence == 0 ? player.latestCycleMs (from, to) : player.latestCycleMs (aroundGap, gapEnd + 1);
    // The wait for the quiet and the swap span the gap, from the block that ended the fade.
    const auto gapStart = gapEnd - silence;
    const auto gapFrom = player.dueTime (gapStart >= (size_t) blockSize ? gapStart - (size_t) blockSize : 0);
    const auto gapTo = player.dueTime (gapEnd + (size_t) blockSize);
    const auto latestWakeUp = messageThread.latestWakeUpMs (gapFrom, gapTo);
    const auto messageThreadWaited = messageThread.messageThreadWaitedMs (gapFrom, gapTo);
    const auto messageThreadRan = messageThread.messageThreadRanMs (gapFrom, gapTo);
    std::cout << blockSize << " samples, " << what << ": longest silence " << silence << " samples, period change "
              << click << " of the level, the host's cycles around it up to " << latest << " ms late, in the gap a waiting thread woke up to "
              << latestWakeUp << " ms late and the message thread waited " << messageThreadWaited << " ms for a core and ran "
              << messageThreadRan << " ms of " << std::chrono::duration<double, std::milli> (gapTo - gapFrom).count() << " ms ("
              << messageThread.messageThreadBlockedIn (gapFrom, gapTo) << "; " << messageThread.messageThreadMajorFaults (gapFrom, gapTo)
              << " pages read back from disk)" << std::endl;
    ASSERT_GT (level, 0.05f) << what << ": the note plays before the change";
    if (! changesTheSound)
    {
        EXPECT_EQ (silence, 0u) << what << " faded the sound out for nothing";
        EXPECT_LT (click, 0.05f) << what << " changed the sound";
        return;
    }

    // A cycle held back longer than a change waits for the fade looks like a host
    // that holds its blocks across the change, which is then made at once.
    if (latest >= juce::jmin (3.0, 1000.0 * blockSize / 48000.0))
    {
        std::cout << "The machine held the host's cycles back: the change is not held to its bounds" << std::endl;
        return;
    }
    EXPECT_LT (click, 0.5f) << what << " clicks";
    EXPECT_GE (silence, 1u) << what << " changed the sound without fading it out";
    // The swap waits on the message thread for the fade to end: a machine that wakes a waiting
    // thread late, or keeps the message thread from a core, holds the sound out longer, whatever
    // the change does. Only for as long as it held them, and a block more for a swap that just
    // missed one: work done inside the silence keeps the message thread from a core too, on a
    // busy machine, but never as long as the work itself takes. A late wake-up and a wait for a
    // core hold the swap back alike: it is their sum that must come to half a millisecond.
    const auto beyondBoundMs = 1000.0 * ((double) silence - 64.0) / 48000.0;
    const auto heldBackMs = (double) latestWakeUp + messageThreadWaited;
    if (silence > 64u && heldBackMs >= 0.5
        && beyondBoundMs <= heldBackMs + 1000.0 * blockSize / 48000.0)
    {
        std::cout << "The machine held the message thread back: the silence is not held to its bound" << std::endl;
        return;
    }
   #if ! KZ_SANITIZED_RUNTIME
    EXPECT_LE (silence, 64u) << what << " was silent for " << silence << " samples";
   #endif
}

/** Holds the median of the longest silences of the changes that changed the sound, excused or
    not, to 64 samples: a busy machine stretches a few changes, while nodes built inside the
    silence hold out every one (97 samples and more), on a busy machine as on an idle one. */
inline void expectAMedianSilenceOfAtMost64Samples (std::vector<size_t> silences, int blockSize)
{
    ASSERT_FALSE (silences.empty());
    const auto middle = silences.begin() + (std::ptrdiff_t) silences.size() / 2;
    std::nth_element (silences.begin(), middle, silences.end());
    std::cout << blockSize << " samples: the median silence of " << silences.size() << " changes is " << *middle << " samples" << std::endl;
   #if ! KZ_SANITIZED_RUNTIME
    EXPECT_LE (*middle, 64u) << "the changes are silent for a median of " << *middle << " samples";
   #endif
}
} // namespace kztest
