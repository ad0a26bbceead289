/*
 * Makes or breaks one connection as an undoable step, with perform and undo sharing one routine
 * that differs only in direction and in the dirty flag it leaves.
 */
#include "effects/AddOrRemoveConnection.h"
#include "effects/EffectsChain.h"
#include "effects/EffectBase.h"

namespace zbd
{
AddOrRemoveConnection::AddOrRemoveConnection (EffectsChain& chainToEdit, const ConnectionInfo& c, bool shouldRemove)
    : chain (chainToEdit), connection (c),
      sourceId (c.source != nullptr ? c.source->getNodeId() : 0),
      targetId (c.target != nullptr ? c.target->getNodeId() : 0),
      remove (shouldRemove), presetWasDirty (chainToEdit.isPresetDirty())
{
}

bool AddOrRemoveConnection::apply (bool add, bool presetDirtyAfterwards)
{
    // A connection made or broken under a running sound cuts it: the change is made faded out.
    const EffectsChain::ScopedQuiet quiet (chain);
    // An id of 0 keeps the pointer as given.
    if (sourceId != 0)
        connection.source = chain.findNode (sourceId);
    if (targetId != 0)
        connection.target = chain.findNode (targetId);
    if (! (add ? chain.addConnection (connection) : chain.removeConnection (connection)))
        return false;
    // A preset that was dirty before the edit stays dirty after undo.
    if (! presetWasDirty)
        chain.setPresetDirty (presetDirtyAfterwards);
    return true;
}

// For a removal, perform passes add as false and undo passes it as true.
bool AddOrRemoveConnection::perform() { return apply (! remove, true); }
bool AddOrRemoveConnection::undo() { return apply (remove, false); }
} // namespace zbd
