#pragma once

#include "core/PresetManager.h"
#include "core/ProductPresetManager.h"
#include "core/UIState.h"
#include "effects/IChainState.h"
#include "support/LoggedAssertionListener.h"
#include <atomic>
#include <gtest/gtest.h>

namespace kztest
{
/** A processor with a small main tree "Parameters" and its undo manager. */
class TreeProcessor : public kvb::DummyProcessor
{
public:
    TreeProcessor() : tree (*this, &undoManager, "Parameters", createLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "in_level", 1 }, "In", 0.0f, 1.0f, 0.5f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
        return layout;
    }

    // Takes the value in the parameter's own range and normalises it, since setValueNotifyingHost
    // expects 0 to 1. The id must be one from createLayout.
    void setParam (const juce::String& id, float value)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float getParam (const juce::String& id) const { return tree.getRawParameterValue (id)->load(); }

    // Declared before the tree, which keeps its address: built first and destroyed last. The
    // history is trimmed above 500000 units but keeps at least 30 transactions.
    juce::UndoManager undoManager { 500000, 30 };
    juce::AudioProcessorValueTreeState tree;
};

/** A graph stand-in: its whole "sound" is one number, "gain", kept in an effect_chain
    element. Restores are undoable edits on the given undo manager. */
class FakeChain : public zbd::IChainState
{
public:
    // Fills the state at once, because createStateXml copies it without a null check.
    FakeChain() { setGain (0.0); }

    static std::unique_ptr<juce::XmlElement> makeState (double gain)
    {
        auto e = std::make_unique<juce::XmlElement> ("effect_chain");
        auto* fx = e->createNewChildElement ("effect");
        fx->setAttribute ("uid", "2014CA72-561A-4B6C-8063-1AE49A46906F");
        fx->setAttribute ("gain", gain);
        return e;
    }

    // Returns -1.0 when the element is null or has no effect child. An effect without a gain
    // attribute reads as 0.0 instead.
    static double gainOf (const juce::XmlElement* e)
    {
        auto* fx = e != nullptr ? e->getChildByName ("effect") : nullptr;
        return fx != nullptr ? fx->getDoubleAttribute ("gain") : -1.0;
    }

    double getGain() const { return gainOf (state.get()); }
    void setGain (double g) { state = makeState (g); }

    /** Changes the sound as a user edit would: the preset becomes dirty. */
    void edit (double g)
    {
        // Replaces the state directly, so unlike a restore this leaves nothing to undo.
        setGain (g);
        if (presetManager != nullptr)
            presetManager->markDirty();
    }

    std::unique_ptr<juce::XmlElement> createStateXml (bool presetForm) override
    {
        auto copy = std::make_unique<juce::XmlElement> (*state);
        // The mark goes on the copy alone and shows which form the caller asked for. restoreState
        // strips it, so it never reaches the kept state that way.
        if (! presetForm)
            copy->setAttribute ("processor_form", 1);
        return copy;
    }

    bool isValidState (const juce::XmlElement* e) override
    {
        // Only a null element is logged; an element with another tag is refused silently.
        if (e == nullptr)
        {
            juce::Logger::writeToLog ("Invalid effects chain state!");
            return false;
        }
        return e->hasTagName ("effect_chain");
    }

    // Swaps the chain's whole state. perform copies next instead of moving it, so that a redo can
    // run again, while undo hands previous back and leaves it empty until the next perform. The
    // dirty flag is read at construction, before the swap: on a clean preset perform sets it and
    // undo clears it, on a dirty one neither touches it. A missing preset manager counts as dirty,
    // which keeps both from calling through null.
    struct SetAction : juce::UndoableAction
    {
        SetAction (FakeChain& c, const juce::XmlElement& e)
            : chain (c), next (std::make_unique<juce::XmlElement> (e)),
              wasDirty (c.presetManager == nullptr || c.presetManager->isDirty()),
              droppedBesideTheMessageThread (c.actionsDroppedBesideTheMessageThread)
        {
        }
        ~SetAction() override
        {
            // A real graph's actions own effects whose timers run on the message thread. The
            // undo manager may outlive the chain: the count is shared, not reached through it.
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            // A thread holding the message manager lock counts as the message thread; having no
            // message manager at all counts as a drop beside it.
            if (mm == nullptr || ! mm->currentThreadHasLockedMessageManager())
                ++*droppedBesideTheMessageThread;
        }
        bool perform() override
        {
            // The old state must be moved out before the next line overwrites it.
            previous = std::move (chain.state);
            chain.state = std::make_unique<juce::XmlElement> (*next);
            if (! wasDirty)
                chain.presetManager->setDirty (true);
            return true;
        }
        bool undo() override
        {
            chain.state = std::move (previous);
            if (! wasDirty)
                chain.presetManager->setDirty (false);
            return true;
        }
        FakeChain& chain;
        std::unique_ptr<juce::XmlElement> next, previous;
        const bool wasDirty;
        const std::shared_ptr<std::atomic<int>> droppedBesideTheMessageThread;
    };

    // Counts direct and undoable restores alike, but not a later undo or redo, which goes straight
    // to the action. Without an undo manager the dirty flag stays as it was.
    bool restoreState (juce::UndoManager* um, const juce::XmlElement& e, cmn::VersionNumber v, bool) override
    {
        ++restoreCount;
        lastVersion = v;
        auto next = std::make_unique<juce::XmlElement> (e);
        next->removeAttribute ("processor_form");
        // The undo manager takes ownership of the action and performs it within this call.
        if (um != nullptr)
            return um->perform (new SetAction (*this, *next));
        state = std::move (next);
        return true;
    }

    // True means the load was accepted; on the posted path it has not happened yet. A null element
    // is refused without signalling the waiter.
    bool setState (juce::UndoManager* um, const juce::XmlElement* e, cmn::VersionNumber v, bool synchronous,
                   juce::Component*, std::shared_ptr<RestoreWaiter> waiter) override
    {
        if (e == nullptr)
            return false;

        // A synchronous call restores on the calling thread, whichever that is.
        if (synchronous || juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            restoreState (um, *e, v, false);
            if (waiter != nullptr)
                waiter->signal();
            return true;
        }

        // The caller's element may be gone when the message runs, so the lambda shares ownership
        // of a copy. The chain and the undo manager are captured as plain pointers and must live
        // until then.
        auto copy = std::make_shared<juce::XmlElement> (*e);
        juce::MessageManager::callAsync ([this, um, copy, v, waiter]
                                         {
                                             restoreState (um, *copy, v, false);
                                             if (waiter != nullptr)
                                                 waiter->signal();
                                         });
        return true;
    }

    std::unique_ptr<juce::XmlElement> state;
    kvb::PresetManager* presetManager = nullptr;
    int restoreCount = 0;
    cmn::VersionNumber lastVersion;
    /** Restore actions deleted on a thread that neither was nor had locked the message thread. */
    const std::shared_ptr<std::atomic<int>> actionsDroppedBesideTheMessageThread = std::make_shared<std::atomic<int>> (0);
};

/** Records what the preset manager was asked to show, in place of the editor's dialog host. */
struct RecordingDialog
{
    // The returned function captures this recorder by address, so the recorder must outlive it and
    // stay in place.
    zbd::PresetManager::MessageFunction function()
    {
        return [this] (juce::Component& parent, const juce::String& text)
        {
            shown.add (text);
            lastParent = &parent;
        };
    }

    juce::StringArray shown;
    juce::Component* lastParent = nullptr;
};

/** Points HOME and the XDG folders at a fresh temporary folder for one test. An assertion
    failure that a processor's log took there fails the test. */
class TemporaryHome
{
public:
    TemporaryHome()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kz_presets_home_" + juce::Uuid().toString()))
    {
        root.createDirectory();
        // The old values are read before the calls below overwrite them.
        for (auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" })
            saved.set (name, juce::SystemStats::getEnvironmentVariable (name, {}));
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DOCUMENTS_DIR", root.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        // Comes first, while the variables still point at the temporary folder and its files still
        // exist.
        expectNoLoggedAssertions (LoggedAssertions::getProcessorLogFolder());
        for (auto& key : saved.getAllKeys())
            setenv (key.toRawUTF8(), saved[key].toRawUTF8(), 1);
        root.deleteRecursively();
    }

    juce::File root;

private:
    juce::StringPairArray saved;
};
} // namespace kztest
