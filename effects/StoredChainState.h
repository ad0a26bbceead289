#pragma once

#include "effects/IChainState.h"

namespace zbd
{
/** Keeps the chain state as data: what presets and the plug-in state read and restore
    while the processor has no graph that applies chain states. Restores are undoable
    edits, like the graph's. */
class StoredChainState : public IChainState
{
public:
    StoredChainState();
    ~StoredChainState() override;

    std::unique_ptr<juce::XmlElement> createStateXml (bool presetForm) override;
    bool isValidState (const juce::XmlElement* element) override;
    bool restoreState (juce::UndoManager* undoManager, const juce::XmlElement& element,
                       cmn::VersionNumber version, bool keepTransaction) override;
    bool setState (juce::UndoManager* undoManager, const juce::XmlElement* element, cmn::VersionNumber version,
                   bool synchronous, juce::Component* component, std::shared_ptr<RestoreWaiter> waiter) override;

private:
    class ReplaceAction;

    std::unique_ptr<juce::XmlElement> state;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredChainState)
};
} // namespace zbd
