/*
 * Runs a reducer's timer on the message loop until it restores the flag and stops itself.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "ui/editor/RateReducer.h"

TEST (RateReducer, TimerSetsTheFlagAgainAndStops)
{
    cmn::RateReducer reducer (90);
    EXPECT_EQ (reducer.period, 90);
    EXPECT_TRUE (reducer.ready);

    // Left true, the flag would end the wait below without a tick.
    reducer.ready = false;
    reducer.startTimer (reducer.period);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return reducer.ready; }));
    EXPECT_FALSE (reducer.isTimerRunning());
}
