#include <gtest/gtest.h>
#include "core/SharedStatePool.h"

#include <vector>

namespace
{
std::unique_ptr<juce::XmlElement> stateWith (int value)
{
    auto e = std::make_unique<juce::XmlElement> ("Parameters");
    e->createNewChildElement ("PARAM")->setAttribute ("value", value);
    return e;
}
} // namespace

// Equal states come back as one, read back as they went in; a state nobody holds any more is
// forgotten by the pool, however many came and went.
TEST (SharedStatePool, EqualStatesAreSharedAndGoneOnesForgotten)
{
    kvb::SharedStatePool pool;
    const auto a = pool.keep (*stateWith (1));
    const auto b = pool.keep (*stateWith (2));
    EXPECT_EQ (pool.keep (*stateWith (1)), a);
    EXPECT_NE (a, b);
    ASSERT_NE (kvb::SharedStatePool::read (b), nullptr);
    EXPECT_TRUE (kvb::SharedStatePool::read (b)->isEquivalentTo (stateWith (2).get(), false));
    EXPECT_EQ (kvb::SharedStatePool::read (nullptr), nullptr);

    {
        std::vector<kvb::SharedStatePool::State> many;
        for (int i = 0; i < 1000; ++i)
            many.push_back (pool.keep (*stateWith (100 + i)));
        EXPECT_EQ (pool.getNumAlive(), 1002u);
    }
    for (int i = 0; i < 1000; ++i)
        pool.keep (*stateWith (5000 + i)); // each gone at once
    EXPECT_EQ (pool.getNumAlive(), 2u);
    EXPECT_EQ (pool.keep (*stateWith (2)), b);
}
