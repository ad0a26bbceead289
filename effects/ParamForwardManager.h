#pragma once

#include "core/ForwardingParametersManager.h"
#include "platform/Signal.h"

namespace zbd
{
class EffectsChain;
class EffectBase;

/** Ties the forwarding parameters to the graph: every node that enters the graph reaches
    effectAdded(), every node about to leave it effectRemoved(), on the message thread.
    A product's manager decides there what to bind. */
class ParamForwardManager : public kvb::ForwardingParametersManager
{
public:
    /** The graph must exist already; the manager follows it until it is destroyed. */
    ParamForwardManager (juce::AudioProcessor& processor, EffectsChain& chain, int count, IdFactory idFactory);

    /** A node has entered the graph. */
    virtual void effectAdded (EffectBase& node) = 0;
    /** A node is about to leave the graph (it is still in it). */
    virtual void effectRemoved (EffectBase& node) = 0;

protected:
    EffectsChain& chain;

private:
    // Disconnected when destroyed, before the base unbinds the forwarding parameters.
    kvb::ScopedConnection addedConnection, removedConnection;

    JUCE_DECLARE_NON_COPYABLE (ParamForwardManager)
};
} // namespace zbd
