#pragma once

#include "core/SharedStatePool.h"
#include <juce_data_structures/juce_data_structures.h>
#include <memory>

namespace zbd
{
class EffectBase;

/** What the undo history keeps of a node it holds out of the graph: its type, its state (kept
    in the chain's pool, shared with equal ones) and its identity in the graph's recorded edits.
    Its parameter tree is kept too while an undo step of the tree still refers to it. A node
    rebuilt from it plays, reads and writes as the one stowed. Message thread. */
class StowedNode
{
public:
    /** Describes the node and destroys it. It must be out of every graph, and nobody may still
        refer to it but through its node id. */
    StowedNode (std::unique_ptr<EffectBase> node, kvb::SharedStatePool& pool);
    ~StowedNode();

    /** A new, unprepared node as the stowed one was; its parameter tree reports to undoManager.
        Null when its type cannot be built any more. */
    std::unique_ptr<EffectBase> rebuild (juce::UndoManager* undoManager) const;

    /** The stowed node's identity. */
    juce::uint32 getNodeId() const noexcept { return nodeId; }

private:
    static bool isReferredToElsewhere (const juce::ValueTree& tree, int ownReferences);

    juce::String uid;
    kvb::SharedStatePool::State state;
    juce::uint32 nodeId = 0;
    juce::ValueTree keptTree;

    JUCE_DECLARE_NON_COPYABLE (StowedNode)
};
} // namespace zbd
