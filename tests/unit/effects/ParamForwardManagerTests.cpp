#include <gtest/gtest.h>
#include "effects/ParamForwardManager.h"
#include "app/settings/SettingsFile.h"
#include "support/ChainFixture.h"
#include "support/TestNodes.h"

namespace
{
/** The base manager on a chain of its own, with as many forwarding parameters as its slots cover. */
struct ForwardingSlots : ::testing::Test, kztest::ChainFixture
{
    kztest::AddNode* addNode (int namedSlot = -1)
    {
        auto node = std::make_unique<kztest::AddNode>();
        node->setForwardingSlotIndex (namedSlot);
        return addAsEdit (std::move (node));
    }

    zbd::JuceProcWrapper host { "host" };
    zbd::ParamForwardManager manager { host, chain, zbd::ParamForwardManager::numSlots * zbd::ParamForwardManager::parametersPerSlot,
                                       [] (int i) { return juce::ParameterID ("fwd_" + juce::String (i), 1); } };
};
} // namespace

TEST_F (ForwardingSlots, NodesGetTheLowestFreeSlotAndGiveItBackWhenTheyLeave)
{
    auto* a = addNode();
    auto* b = addNode();
    EXPECT_EQ (a->getForwardingSlotIndex(), 0);
    EXPECT_EQ (b->getForwardingSlotIndex(), 1);

    removeAsEdit (a);
    EXPECT_EQ (a->getForwardingSlotIndex(), -1);
    EXPECT_EQ (addNode()->getForwardingSlotIndex(), 0);

    // A node restored with a free slot keeps it; one naming a taken slot gets the lowest free one.
    EXPECT_EQ (addNode (7)->getForwardingSlotIndex(), 7);
    EXPECT_EQ (addNode (1)->getForwardingSlotIndex(), 2);
}

TEST_F (ForwardingSlots, BeyondFortyNodesTheRestGetNone)
{
    for (int i = 0; i < zbd::ParamForwardManager::numSlots; ++i)
        ASSERT_EQ (addNode()->getForwardingSlotIndex(), i);

    auto* extra = addNode (3);
    EXPECT_EQ (extra->getForwardingSlotIndex(), -1);
    removeAsEdit (extra); // holds no slot, so frees none
    EXPECT_EQ (addNode()->getForwardingSlotIndex(), -1);
}

TEST_F (ForwardingSlots, TheSharedSettingsLiveAsLongAsTheManager)
{
    std::weak_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    EXPECT_FALSE (settings.expired());
}
