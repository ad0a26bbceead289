#pragma once

#include "core/ForwardingParametersManager.h"
#include "platform/Signal.h"

#include <array>
#include <memory>

namespace cmn
{
class SettingsFile;
}

namespace zbd
{
class EffectsChain;
class EffectBase;

/** Ties the forwarding parameters to the graph: every node that enters the graph reaches
    effectAdded(), every node about to leave it effectRemoved(), on the message thread.
    A product's manager decides there what to bind; this base only hands each node one of
    its forwarding slots. It holds the shared settings for as long as it lives. */
class ParamForwardManager : public kvb::ForwardingParametersManager
{
public:
    /** Forwarding slots of a manager; slot s stands for forwarding parameters 12 s to 12 s + 11. */
    static constexpr int numSlots = 40;
    static constexpr int parametersPerSlot = 12;

    /** The graph must exist already; the manager follows it until it is destroyed. */
    ParamForwardManager (juce::AudioProcessor& processor, EffectsChain& chain, int count, IdFactory idFactory);
    ~ParamForwardManager() override;

    /** A node has entered the graph: it keeps the slot it names when that one is free, else
        gets the lowest free slot, or -1 when all are taken. */
    virtual void effectAdded (EffectBase& node);
    /** A node is about to leave the graph (it is still in it): its slot becomes free. */
    virtual void effectRemoved (EffectBase& node);

protected:
    EffectsChain& chain;

private:
    // Disconnected when destroyed, before the base unbinds the forwarding parameters.
    kvb::ScopedConnection addedConnection, removedConnection;
    std::shared_ptr<cmn::SettingsFile> settings;
    std::array<bool, numSlots> slotInUse {};

    JUCE_DECLARE_NON_COPYABLE (ParamForwardManager)
};
} // namespace zbd
