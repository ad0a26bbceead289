#pragma once

#include "core/VersionNumber.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zbd
{
/** What presets and the plug-in state need of the effect graph: its chain state as XML,
    the validity check and the restores. The graph implements it. */
class IChainState
{
public:
    /** Signalled once a posted graph restore has run. Shared by the waiting thread and the
        posted restore, so a restore that runs after the wait timed out still finds it. */
    class RestoreWaiter
    {
    public:
        /** Marks the restore done and wakes every waiting thread. */
        void signal()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }
            condition.notify_all();
        }

        /** Waits until signalled or until the time is up; true when signalled. */
        bool waitFor (int milliseconds)
        {
            std::unique_lock<std::mutex> lock (mutex);
            return condition.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return done; });
        }

    private:
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
    };

    virtual ~IChainState() = default;

    /** A new "effect_chain" element; the preset form leaves out the forwarding slots. */
    virtual std::unique_ptr<juce::XmlElement> createStateXml (bool presetForm) = 0;

    /** True for an "effect_chain" element; logs why anything else is refused. */
    virtual bool isValidState (const juce::XmlElement* element) = 0;

    /** Rebuilds the graph from a chain state on the message thread, recording the edits on
        the given undo manager. False when the restore could not be completed. */
    virtual bool restoreState (juce::UndoManager* undoManager, const juce::XmlElement& element,
                               cmn::VersionNumber version, bool keepTransaction) = 0;

    /** The state restore's entry: restores at once on the message thread, else posts the
        restore there and signals the waiter after it ran. False when it cannot be done. */
    virtual bool setState (juce::UndoManager* undoManager, const juce::XmlElement* element,
                           cmn::VersionNumber version, bool synchronous, juce::Component* component,
                           std::shared_ptr<RestoreWaiter> waiter) = 0;

    /** Keeps the audio output faded out while the returned object lives, so that a change of
        the sound made meanwhile is not heard as a click; nothing by default. */
    virtual std::shared_ptr<void> holdAudioQuiet() { return nullptr; }

    /** True when a preset load's restore of this chain state would leave the graph exactly as
        it is: the same nodes, values, positions and connections. False by default. */
    virtual bool alreadyPlays (const juce::XmlElement& /*element*/) { return false; }

    /** Readies a change of the sound made on the message thread (or under its lock) while the
        audio runs, and keeps the output faded out while the returned object lives. The nodes a
        restore of stateToRestore (may be null) will add are built before the sound fades, and
        whoever hears of the change (the graph's signals, the host) hears of it once the sound
        comes back, so that only the swap itself falls between two blocks. By default only
        holdAudioQuiet(). */
    virtual std::shared_ptr<void> beginQuietChange (const juce::XmlElement* /*stateToRestore*/, cmn::VersionNumber /*version*/)
    {
        return holdAudioQuiet();
    }

    /** As beginQuietChange, for the undo or redo of these recorded edits of the graph: the nodes
        they hold out of it, which the undo or redo puts back, are made ready (rebuilt, and
        prepared for the set-up now) before the sound fades. By default
        beginQuietChange (nullptr, {}). */
    virtual std::shared_ptr<void> beginQuietUndo (const juce::Array<const juce::UndoableAction*>& /*edits*/)
    {
        return beginQuietChange (nullptr, {});
    }

    /** Builds and prepares, outside the graph, the nodes that a coming restore of this chain
        state will add, so that the restore, made once the sound has faded, only takes them
        in. On the message thread or under its lock; nothing by default. */
    virtual void prepareRestoreAhead (const juce::XmlElement& /*element*/, cmn::VersionNumber /*version*/) {}

    /** Destroys the nodes built ahead that no restore took. On the message thread or under its lock. */
    virtual void dropPreparedAhead() {}
};
} // namespace zbd
