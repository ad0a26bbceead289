#include "effects/StowedNode.h"
#include "effects/EffectBase.h"
#include "effects/EffectRegistry.h"

namespace zbd
{
StowedNode::StowedNode (std::unique_ptr<EffectBase> node, kvb::SharedStatePool& pool)
{
    jassert (node != nullptr);
    uid = node->getUid();
    nodeId = node->nodeId;
    state = pool.keep (*node->getStateXml());

    // An undo step of a parameter's value holds its tree: the rebuilt node takes that tree
    // over, so the step still reaches it. Otherwise the state above says it all.
    juce::ValueTree tree = node->getParameters().state;
    node.reset();
    if (isReferredToElsewhere (tree, 1))
        keptTree = tree;
}

StowedNode::~StowedNode() = default;

bool StowedNode::isReferredToElsewhere (const juce::ValueTree& tree, int ownReferences)
{
    if (tree.getReferenceCount() > ownReferences)
        return true;
    // A child is held by its parent and by the copy looked at here.
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (isReferredToElsewhere (tree.getChild (i), 2))
            return true;
    return false;
}

std::unique_ptr<EffectBase> StowedNode::rebuild (juce::UndoManager* undoManager) const
{
    auto node = EffectRegistry::getInstance().create (uid, undoManager);
    if (node == nullptr)
        return nullptr;

    if (auto xml = kvb::SharedStatePool::read (state))
        node->setStateXml (xml.get(), {}, true);
    if (keptTree.isValid())
        node->getParameters().state = keptTree; // as setStateXml assigns it
    node->nodeId = nodeId;
    return node;
}
} // namespace zbd
