/*
 * Holds the chain state as one XML tree that is copied on the way in and on the way out, so
 * callers never share it. setState decides where a restore runs: at once, or later on the message
 * thread. restoreState then replaces the tree, either directly or through an undoable
 * ReplaceAction.
 */
#include "effects/StoredChainState.h"

namespace zbd
{
class StoredChainState::ReplaceAction : public juce::UndoableAction
{
public:
    ReplaceAction (StoredChainState& o, const juce::XmlElement& e) : owner (o), next (std::make_unique<juce::XmlElement> (e)) {}

    bool perform() override
    {
        // The replaced tree is moved into the action, while the new one is copied from next,
        // because a redo runs perform again and needs next intact.
        previous = std::move (owner.state);
        owner.state = std::make_unique<juce::XmlElement> (*next);
        return true;
    }

    bool undo() override
    {
        owner.state = std::move (previous);
        return true;
    }

private:
    StoredChainState& owner;
    std::unique_ptr<juce::XmlElement> next, previous;
};

StoredChainState::StoredChainState() : state (std::make_unique<juce::XmlElement> ("effect_chain")) {}

// Tells restores still queued on the message thread, which share this flag, that the object is
// gone.
StoredChainState::~StoredChainState() { *alive = false; }

std::unique_ptr<juce::XmlElement> StoredChainState::createStateXml (bool presetForm)
{
    // Without a stored tree the caller still gets an empty chain element, never null.
    auto copy = std::make_unique<juce::XmlElement> (state != nullptr ? *state : juce::XmlElement ("effect_chain"));
    copy->removeAttribute ("state_version");
    copy->removeAttribute ("plugin");

    // Presets leave out the slot index, looked for only on the first child element of each effect.
    if (presetForm)
        for (auto* effect : copy->getChildWithTagNameIterator ("effect"))
            if (auto* params = effect->getFirstChildElement())
                params->removeAttribute ("forwarding_params_slot_index");

    return copy;
}

bool StoredChainState::isValidState (const juce::XmlElement* element)
{
    if (element == nullptr)
    {
        juce::Logger::writeToLog ("Invalid effects chain state!");
        return false;
    }

    if (! element->hasTagName ("effect_chain"))
    {
        juce::Logger::writeToLog ("State contains invalid state tag: " + element->getTagName() + ", expected: effect_chain");
        return false;
    }

    return true;
}

bool StoredChainState::restoreState (juce::UndoManager* undoManager, const juce::XmlElement& element,
                                     cmn::VersionNumber, bool keepTransaction)
{
    if (undoManager == nullptr)
    {
        // Without an undo manager the tree is replaced for good and the old one is freed here.
        state = std::make_unique<juce::XmlElement> (element);
        return true;
    }

    // A new transaction makes this restore an undo step of its own; otherwise it joins the one
    // already open.
    if (! keepTransaction)
        undoManager->beginNewTransaction();
    // The undo manager takes ownership of the action.
    return undoManager->perform (new ReplaceAction (*this, element));
}

bool StoredChainState::setState (juce::UndoManager* undoManager, const juce::XmlElement* element, cmn::VersionNumber version,
                                 bool synchronous, juce::Component*, std::shared_ptr<RestoreWaiter> waiter)
{
    if (element == nullptr)
        return false;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // With no message manager there is no queue to post to, so the restore runs on the calling
    // thread. A synchronous call also keeps the current undo transaction.
    if (synchronous || mm == nullptr || mm->isThisTheMessageThread())
    {
        const bool done = restoreState (undoManager, *element, version, synchronous);
        if (waiter != nullptr)
            waiter->signal();
        return done;
    }

    // The caller's element may be gone when the callback runs, so the callback owns a copy.
    auto copy = std::make_shared<juce::XmlElement> (*element);
    auto stillAlive = alive;
    // The result here only says that the message was posted, not that the state was restored.
    return juce::MessageManager::callAsync ([this, stillAlive, undoManager, copy, version, waiter]
                                            {
                                                if (*stillAlive)
                                                    restoreState (undoManager, *copy, version, false);
                                                // Signalled even when the object is gone, so that a
                                                // thread waiting on it is released.
                                                if (waiter != nullptr)
                                                    waiter->signal();
                                            });
}
} // namespace zbd
