#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <functional>
#include <memory>
#include "effects/ConnectionInfo.h"

namespace zbd
{
class EffectBase;
class EffectsChain;

/** The graph edits a processor can ask for, each one undoable transaction on undoManager.
    The processor owns the record; the graph fills the operations when it is constructed,
    and nodes created from a chain state report to the record's undo manager. */
struct ChainEditCallbacks
{
    /** Adds a node to the graph, unconnected. */
    std::function<void (std::unique_ptr<EffectBase>)> addEffect;
    /** Puts a node in place of another, at its position and with its connections where the ports exist. */
    std::function<void (std::unique_ptr<EffectBase>, EffectBase* nodeToReplace)> replaceEffect;
    /** Adds a node into an existing connection: source -> node -> target. */
    std::function<void (std::unique_ptr<EffectBase>, const ConnectionInfo&)> insertEffect;

    juce::UndoManager* undoManager = nullptr;

    /** Fills the three operations with edits of this chain, made on undoManager (the
        chain's own one when the record has none). */
    void connectTo (EffectsChain& chain);
};
} // namespace zbd
