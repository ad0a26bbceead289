#pragma once

#include "effects/EffectsChain.h"
#include <map>
#include <mutex>
#include <vector>

namespace zbd
{
/** Writes the chain state ("effect_chain") and rebuilds the graph from one through undoable
    actions, at once or posted to the message thread. */
class EffectsChain::StateHandler
{
public:
    explicit StateHandler (EffectsChain& chainToUse) : chain (chainToUse) {}

    std::unique_ptr<juce::XmlElement> createStateXml (bool presetForm) const;
    static bool isValidState (const juce::XmlElement* element);
    bool restore (juce::UndoManager* undoManagerToUse, const juce::XmlElement& element,
                  const cmn::VersionNumber& version, bool keepTransaction);
    bool setState (juce::UndoManager* undoManagerToUse, const juce::XmlElement* element,
                   const cmn::VersionNumber& version, bool synchronous, std::shared_ptr<RestoreWaiter> waiter);

    /** Creates, restores and prepares the nodes the element's restore will add, and keeps them
        for it; a restore takes one whose element and version are the same. A node already kept
        for the same element is not built again. Message thread or under its lock. */
    void prepareAhead (const juce::XmlElement& element, const cmn::VersionNumber& version, const void* owner = nullptr);
    /** Destroys the nodes prepared ahead that no restore took. */
    void dropPreparedAhead();
    /** Destroys the nodes that prepareAhead built for this owner and no restore took. */
    void dropPreparedAhead (const void* owner);

    /** True when restore (element, keepTransaction true) would leave the graph as it is. */
    bool alreadyPlays (const juce::XmlElement& element);

private:
    /** Per output port, the stored (target index, target port) pairs in port order. */
    using PortLists = std::vector<std::vector<std::pair<int, int>>>;

    /** Gives the nodes' trees the host values they have not heard of yet: a host's write on its
        own thread reaches a node's parameter at once and its tree only later on the message
        thread, and what compares with or copies a tree must see the value that plays. */
    void deliverHostValues() const;
    void writeNode (juce::XmlElement& parent, EffectBase& node, bool presetForm) const;
    static PortLists restoreNode (const juce::XmlElement& element, EffectBase& node, bool fullState,
                                  const cmn::VersionNumber& version);
    static PortLists readPorts (const juce::XmlElement& element, const EffectBase& node);
    bool holdsState (const juce::XmlElement& element, EffectBase& node) const;
    static bool holdsPosition (const juce::XmlElement& element, const EffectBase& node);
    bool holdsConnections (const juce::XmlElement& element, const EffectBase& node) const;
    bool removeAllEffects (juce::UndoManager& um);
    void connect (juce::UndoManager& um, EffectBase& source, const PortLists& ports,
                  const std::map<int, EffectBase*>& restored);
    /** A new node for the element: one prepared ahead for it (builtAhead) when there is one. */
    std::unique_ptr<EffectBase> createNode (const juce::XmlElement& element, const cmn::VersionNumber& version,
                                            bool& builtAhead);

    struct PreparedNode
    {
        std::unique_ptr<juce::XmlElement> element;
        cmn::VersionNumber version;
        std::unique_ptr<EffectBase> node;
        const void* owner = nullptr;
    };

    EffectsChain& chain;
    std::mutex aheadLock;
    std::vector<PreparedNode> preparedAhead;
};
} // namespace zbd
