#pragma once

#include "effects/EffectsChain.h"
#include <map>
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

private:
    /** Per output port, the stored (target index, target port) pairs in port order. */
    using PortLists = std::vector<std::vector<std::pair<int, int>>>;

    void writeNode (juce::XmlElement& parent, EffectBase& node, bool presetForm) const;
    static PortLists restoreNode (const juce::XmlElement& element, EffectBase& node, bool fullState,
                                  const cmn::VersionNumber& version);
    bool removeAllEffects (juce::UndoManager& um);
    void connect (juce::UndoManager& um, EffectBase& source, const PortLists& ports,
                  const std::map<int, EffectBase*>& restored);

    EffectsChain& chain;
};
} // namespace zbd
