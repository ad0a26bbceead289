#include "effects/AddOrRemoveConnection.h"
#include "effects/EffectsChain.h"

namespace zbd
{
AddOrRemoveConnection::AddOrRemoveConnection (EffectsChain& chainToEdit, const ConnectionInfo& c, bool shouldRemove)
    : chain (chainToEdit), connection (c), remove (shouldRemove), presetWasDirty (chainToEdit.isPresetDirty())
{
}

bool AddOrRemoveConnection::apply (bool add)
{
    return add ? chain.addConnection (connection) : chain.removeConnection (connection);
}

bool AddOrRemoveConnection::perform()
{
    if (! apply (! remove))
        return false;
    if (! presetWasDirty)
        chain.setPresetDirty (true);
    return true;
}

bool AddOrRemoveConnection::undo()
{
    if (! apply (remove))
        return false;
    if (! presetWasDirty)
        chain.setPresetDirty (false);
    return true;
}
} // namespace zbd
