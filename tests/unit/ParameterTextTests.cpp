/*
 * Checks that percentToText() cuts 99.9 percent to "99%" instead of rounding up.
 */
#include <gtest/gtest.h>
#include "core/ParamUtils.h"

TEST (ParameterTexts, Placeholder)
{
    EXPECT_EQ (kvb::ParamUtils::percentToText (0.999f), "99%");
}
