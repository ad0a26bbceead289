/*
 * Keeps its own listener list beside the broadcaster, because that list shows when a first
 * listener needs a broadcaster and when the last one lets it go.
 */
#include "core/IAppAdapter.h"

namespace cmn
{
IAppAdapter::IAppAdapter() : sharedValue (juce::var (0.0)) {}

IAppAdapter::~IAppAdapter()
{
    actionListeners.clear();
    broadcaster.reset();
}

void IAppAdapter::addActionListener (juce::ActionListener* listener)
{
    if (listener == nullptr || actionListeners.contains (listener))
        return;
    actionListeners.add (listener);
    if (broadcaster == nullptr)
        broadcaster = std::make_unique<juce::ActionBroadcaster>();
    broadcaster->addActionListener (listener);
}

void IAppAdapter::removeActionListener (juce::ActionListener* listener)
{
    actionListeners.removeAllInstancesOf (listener);
    if (broadcaster != nullptr)
    {
        broadcaster->removeActionListener (listener);
        // Deleting the broadcaster also drops messages it has posted but not yet delivered.
        if (actionListeners.isEmpty())
            broadcaster.reset();
    }
}

void IAppAdapter::setWrapperType (int type)
{
    const juce::ScopedLock sl (lock);
    // Stored atomically because getWrapperType() reads it without the lock.
    wrapperType.store (type);
}
} // namespace cmn
