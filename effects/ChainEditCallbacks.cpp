/*
 * Turns requests to add, replace or insert an effect into actions performed on an undo manager.
 * Each operation opens one transaction and performs its steps in it, so a single undo reverts them
 * together. Steps follow the graph's dependencies: connections go before the node they touch, and
 * new ones are made once the new node is in the chain.
 */
#include "effects/ChainEditCallbacks.h"
#include "effects/AddOrRemoveConnection.h"
#include "effects/AddOrRemoveEffect.h"
#include "effects/EffectsChain.h"

namespace zbd
{
namespace
{
    /** The connections that leave or reach a node. */
    juce::Array<ConnectionInfo> connectionsOf (EffectsChain& chain, EffectBase& node)
    {
        // Searches from the source side only, over the input node and the effects. The result
        // holds copies, so a caller can walk it while its edits remove those connections.
        juce::Array<ConnectionInfo> found;
        auto collect = [&] (EffectBase& source)
        {
            for (int port = 0; port < source.getNumOutputPorts(); ++port)
                for (auto& c : source.getConnections (port))
                    if (c.source == &node || c.target == &node)
                        found.add (c);
        };
        collect (chain.getInputNode());
        for (auto* other : chain.getEffects())
            collect (*other);
        return found;
    }
}

void ChainEditCallbacks::connectTo (EffectsChain& chain)
{
    if (undoManager == nullptr)
        undoManager = chain.getUndoManager();

    // The operations capture this pointer by value and the chain by reference: a later change of
    // undoManager does not reach them, and the chain must outlive their use. With a null manager
    // they do nothing.
    auto* um = undoManager;
    addEffect = [&chain, um] (std::unique_ptr<EffectBase> node)
    {
        if (um == nullptr || node == nullptr)
            return;
        um->beginNewTransaction();
        um->perform (new AddOrRemoveEffect (chain, std::move (node)));
    };

    replaceEffect = [&chain, um] (std::unique_ptr<EffectBase> node, EffectBase* old)
    {
        if (um == nullptr || node == nullptr || old == nullptr || ! chain.getEffects().contains (old))
            return;
        um->beginNewTransaction();
        // Collected before any edit, since the removals below take these connections out of the
        // chain.
        const auto connections = connectionsOf (chain, *old);
        for (auto& c : connections)
            um->perform (new AddOrRemoveConnection (chain, c, true));
        node->setPosition (old->getPosition());
        // Kept because the move below empties node; the rewired connections need the address. If
        // the add fails, the return keeps that pointer from being used.
        auto* raw = node.get();
        um->perform (new AddOrRemoveEffect (chain, old));
        if (! um->perform (new AddOrRemoveEffect (chain, std::move (node))))
            return;
        for (auto c : connections)
        {
            if (c.source == old)
                c.source = raw;
            if (c.target == old)
                c.target = raw;
            if (chain.canConnect (c))
                um->perform (new AddOrRemoveConnection (chain, c, false));
        }
    };

    insertEffect = [&chain, um] (std::unique_ptr<EffectBase> node, const ConnectionInfo& c)
    {
        // The new node is wired through its port 0 on both sides, so it needs at least one input
        // and one output.
        if (um == nullptr || node == nullptr || node->getNumInputPorts() == 0 || node->getNumOutputPorts() == 0)
            return;
        um->beginNewTransaction();
        auto* raw = node.get();
        um->perform (new AddOrRemoveConnection (chain, c, true));
        if (! um->perform (new AddOrRemoveEffect (chain, std::move (node))))
            return;
        um->perform (new AddOrRemoveConnection (chain, { c.source, c.sourcePort, raw, 0 }, false));
        um->perform (new AddOrRemoveConnection (chain, { raw, 0, c.target, c.targetPort }, false));
    };
}
} // namespace zbd
