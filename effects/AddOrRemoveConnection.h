#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "effects/ConnectionInfo.h"

namespace zbd
{
class EffectsChain;

/** Adds or removes one connection as an undoable action of 1 unit. A connection the graph
    refuses (a cycle, a missing port) makes perform() return false, so it is not recorded.
    The dirty flag follows the preset as for node edits. Its nodes are found by their node
    ids, so a node the undo history rebuilt in the meantime is the one connected. */
class AddOrRemoveConnection : public juce::UndoableAction
{
public:
    AddOrRemoveConnection (EffectsChain& chain, const ConnectionInfo& connection, bool remove);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

    /** The connection as last made or broken (as given before that). */
    const ConnectionInfo& getConnection() const noexcept { return connection; }

private:
    bool apply (bool add, bool presetDirtyAfterwards);

    EffectsChain& chain;
    ConnectionInfo connection;
    // Nodes outside any graph have none: those are named by their address.
    const juce::uint32 sourceId, targetId;
    const bool remove;
    const bool presetWasDirty;

    JUCE_DECLARE_NON_COPYABLE (AddOrRemoveConnection)
};
} // namespace zbd
