#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include "core/DeferredAction.h"
#include "effects/ChainIOStage.h"
#include "effects/ChainEditCallbacks.h"
#include "effects/HostBlockTiming.h"
#include "effects/IChainState.h"
#include "effects/InputProcessor.h"
#include "effects/OutputProcessor.h"
#include "effects/RestKeeper.h"
#include "effects/SwitchFade.h"
#include "core/SharedStatePool.h"
#include "platform/Signal.h"
#include "platform/SpinLock.h"

namespace kvb
{
class PresetManager;
class ForwardingParametersManager;
}

namespace zbd
{
class StowedNode;

/** The processor's audio path: effect nodes between the fixed input and output nodes,
    wrapped by the input/output stage. It owns the nodes, serialises structural changes
    against the audio thread with a try-lock (a block that finds it held passes through
    untouched), walks the graph for every block and announces changes through signals.

    Structural operations run on the message thread. A connection that would close a cycle,
    or multiply a node's runs in one block past a small bound, is refused, so the walk always
    ends and stays short. Outside the chain's own tests they are made only
    through the undoable actions AddOrRemoveEffect and AddOrRemoveConnection. */
class EffectsChain : public IChainState,
                     private juce::AudioProcessorValueTreeState::Listener
{
public:
    using LatencyCallback = ChainIOStage::LatencyCallback;
    using InputCallback = ChainIOStage::InputCallback;

    /** mainTree holds the stage's parameters and the undo manager the fixed nodes report to;
        presetManagerSlot and forwardingManagerSlot are the processor's slots (they may still
        be empty). The chain fills the edit operations of editRecord. */
    EffectsChain (juce::AudioProcessorValueTreeState& mainTree,
                  std::unique_ptr<kvb::PresetManager>& presetManagerSlot,
                  LatencyCallback latencyCallback,
                  ChainEditCallbacks* editRecord = nullptr,
                  std::unique_ptr<kvb::ForwardingParametersManager>* forwardingManagerSlot = nullptr);
    ~EffectsChain() override;

    /** Ends the chain's deferred work for good: posted restores, the dirty mark, the stage's
        latency reports and the rest refresh are dropped (a thread waiting for a dropped restore
        is released), and one under way on the message thread is waited for. The owner calls it
        before letting go of what that work reaches (the latency callback's target, the preset
        manager); the destructor calls it too. Any thread. */
    void cancelPendingWork();

    //==============================================================================
    /** Processes one host block in place. Audio thread; never waits and, once prepared,
        allocates nothing. hostBypass bypasses the block as "bypass" does (the host's own
        bypass road). A switch of bypass crossfades between the pedal and its input; the pedal
        comes back with none of its state from before the bypass. */
    void process (juce::AudioBuffer<float>& host, juce::MidiBuffer& midi, const InputCallback& inputCallback = {},
                  bool hostBypass = false);

    /** Prepares the stage and every node for this rate and at most this many samples. */
    void prepare (double sampleRate, int blockSize);

    /** Keeps the chain's output faded out while it lives, so that a change of the graph or
        of the preset made on another thread while audio runs is not heard as a click. The
        constructor waits (briefly, with a bound) until the audio thread has faded the sound
        out, or returns at once when no blocks are running; the sound fades back in once the
        last one is gone. Any thread but the one running the blocks; they may nest. With
        waitNow false it only starts the fade, and a nested one waits: work that changes
        nothing heard can go on meanwhile. */
    class ScopedQuiet
    {
    public:
        explicit ScopedQuiet (EffectsChain& chainToQuieten, bool waitNow = true);
        ~ScopedQuiet();

    private:
        EffectsChain& chain;
        JUCE_DECLARE_NON_COPYABLE (ScopedQuiet)
    };

    /** A change of the sound made between two blocks (IChainState::beginQuietChange): the
        nodes a restore of the given state will add are built and prepared first, while the old
        sound plays on; then it waits, as a ScopedQuiet, until the sound has faded out. While
        it lives, the graph's signals wait in it; when it goes, the sound fades back in first
        and the signals follow, in their order. Message thread or under its lock; they may
        nest, an inner one handing what waits in it to the outer one. */
    class QuietChange
    {
    public:
        QuietChange (EffectsChain& chainToChange, const juce::XmlElement* stateToRestore, cmn::VersionNumber version);
        /** For the undo or redo of recorded graph edits (IChainState::beginQuietUndo): the nodes
            they hold out of the graph, which it puts back, are rebuilt from what the undo history
            stowed and prepared for the set-up now before the sound fades. */
        QuietChange (EffectsChain& chainToChange, const juce::Array<const juce::UndoableAction*>& edits);
        ~QuietChange();

    private:
        friend class EffectsChain;
        void holdTheSound();

        EffectsChain& chain;
        QuietChange* outer = nullptr;
        std::vector<std::function<void()>> waiting;
        std::unique_ptr<ScopedQuiet> quiet;
        JUCE_DECLARE_NON_COPYABLE (QuietChange)
    };

    /** The host's blocks as the chain saw them; a host's state call marks itself there
        (HostBlockTiming::ScopedHostStateCall). */
    HostBlockTiming& getBlockTiming() noexcept { return timing; }

    /** True while the sound is held out for a change and the blocks have gone silent for it:
        work done now lengthens the gap that is heard. Any thread. */
    bool isHeldSilent() const noexcept;

    /** How many nodes were built or prepared while the sound was held silent (for tests: a
        change builds its nodes before the sound fades). */
    int getNodesReadiedWhileSilent() const noexcept { return readiedWhileSilent.load(); }

    /** Puts the fixed nodes and every effect node back at rest at the current oversampled
        rate, as a prepare would leave them, from the rest states kept off the audio thread.
        Audio thread. */
    void restEffects();

    /** After a bad block: resets the stage and clears the work buffer and the bypass delay,
        so nothing of that block is played later. Audio thread. */
    void reset() noexcept;

    //==============================================================================
    /** Takes a node into the graph: instance number, tempo, prepare, then effectAdded. */
    void addEffect (std::unique_ptr<EffectBase> node);

    /** Takes a node out and moves it into ownerSlot (destroying what the slot held). Its
        outgoing connections are removed first as undoable actions (disconnectEffect); any
        connection that still leaves or reaches it afterwards is dropped directly. */
    void removeEffect (EffectBase* node, std::unique_ptr<EffectBase>& ownerSlot);

    /** Removes every outgoing connection of a node, each as an undoable action performed on
        undoManager. False when the undo manager declined one (that connection stays). */
    static bool disconnectEffect (EffectsChain& chain, EffectBase& node, juce::UndoManager* undoManager);

    /** Connects two nodes of this graph. Refused (logged, false) when a node is not in the
        graph, a port does not exist, the connection would close a cycle or it would make a
        node run more than maxRunsPerBlock times in one block. */
    bool addConnection (const ConnectionInfo& connection);

    /** Removes a connection; true when it existed. A source outside the graph is not touched. */
    bool removeConnection (const ConnectionInfo& connection);

    /** True when the connection could be added without breaking the graph. */
    bool canConnect (const ConnectionInfo& connection) const;

    /** The graph's node (fixed or effect) with this node id, or null. */
    EffectBase* findNode (juce::uint32 nodeId) const noexcept;

    //==============================================================================
    /** Keeps of a node the undo history holds out of the graph only what rebuilds it, its state
        shared with equal ones kept before, and takes the node. A node the registry does not
        build exactly as it is stays in the slot, and null is returned. Message thread. */
    std::unique_ptr<StowedNode> stow (std::unique_ptr<EffectBase>& node);
    /** A new, unprepared node as stow() found it, its tree reporting to the nodes' undo manager. */
    std::unique_ptr<EffectBase> rebuild (const StowedNode& stowed);

    /** Runs the work once the change under way (QuietChange) is over, the sound back and its
        signals out; at once when none is under way. Message thread or under its lock. */
    void afterChange (std::function<void()> work) { announce (std::move (work)); }
    /** True while any ScopedQuiet holds the sound out. */
    bool isQuietHeld() const noexcept { return quietRequests.load() > 0; }

    //==============================================================================
    /** The chain state, "effect_chain"; the preset form leaves out the forwarding slots. */
    std::unique_ptr<juce::XmlElement> createStateXml (bool presetForm) override;
    /** True for an "effect_chain" element; anything else is logged and refused. */
    bool isValidState (const juce::XmlElement* element) override;
    /** Rebuilds the graph from a chain state through undoable actions on undoManager (a scratch
        one, discarded afterwards, when null). Message thread. False when the graph could not
        be rebuilt completely. */
    bool restoreState (juce::UndoManager* undoManager, const juce::XmlElement& element,
                       cmn::VersionNumber version, bool keepTransaction) override;
    /** Restores at once when synchronous; otherwise in a transaction of its own on the message
        thread, posted there from other threads, and signals the waiter afterwards. False when
        the element is missing or the restore could not be posted. */
    bool setState (juce::UndoManager* undoManager, const juce::XmlElement* element,
                   cmn::VersionNumber version, bool synchronous, juce::Component* component,
                   std::shared_ptr<RestoreWaiter> waiter) override;
    /** A ScopedQuiet on this chain. */
    std::shared_ptr<void> holdAudioQuiet() override { return std::make_shared<ScopedQuiet> (*this); }
    void prepareRestoreAhead (const juce::XmlElement& element, cmn::VersionNumber version) override;
    void dropPreparedAhead() override;
    bool alreadyPlays (const juce::XmlElement& element) override;
    /** A QuietChange on this chain. */
    std::shared_ptr<void> beginQuietChange (const juce::XmlElement* stateToRestore, cmn::VersionNumber version) override
    {
        return std::make_shared<QuietChange> (*this, stateToRestore, version);
    }
    /** A QuietChange on this chain that readies what the edits hold out of the graph. */
    std::shared_ptr<void> beginQuietUndo (const juce::Array<const juce::UndoableAction*>& edits) override
    {
        return std::make_shared<QuietChange> (*this, edits);
    }

    //==============================================================================
    /** The current preset's dirty flag; true when there is no preset manager. */
    bool isPresetDirty() const noexcept;
    /** Sets the current preset's dirty flag and tells its listeners; nothing without one. */
    void setPresetDirty (bool isDirty);

    /** The processor's forwarding manager, or null. */
    kvb::ForwardingParametersManager* getForwardingManager() const noexcept;
    /** The undo manager that nodes created from a chain state report to. */
    juce::UndoManager* getNodeUndoManager() const noexcept;

    //==============================================================================
    /** Beats per minute for the nodes; written by the processor once per block. */
    void setTempo (double bpm) noexcept { tempo.exchange (bpm); }
    double getTempo() const noexcept { return tempo.load(); }

    const juce::OwnedArray<EffectBase>& getEffects() const noexcept { return effects; }
    InputProcessor& getInputNode() noexcept { return inputNode; }
    OutputProcessor& getOutputNode() noexcept { return outputNode; }
    ChainIOStage& getStage() noexcept { return stage; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    /** True when the node is one of the graph's nodes (fixed or effect). */
    bool contains (const EffectBase* node) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    //==============================================================================
    kvb::Signal<EffectBase*> effectAdded;
    kvb::Signal<EffectBase*> effectRemoved;
    kvb::Signal<> stateRestored;
    kvb::Signal<ConnectionInfo> connectionAdded;
    kvb::Signal<ConnectionInfo> connectionRemoved;

private:
    class StateHandler;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void markPresetDirty();
    /** Emits a signal now, or once the open QuietChange is over. */
    void announce (std::function<void()> emit);
    // Tells the forwarded controls that a change's signals left unbound so, once they are out.
    void announceUnboundControls();
    /** Emits every signal the open changes hold back, oldest first. */
    void announceWaiting();
    void noteNodeReadied() noexcept;

    void processChunk (juce::AudioBuffer<float>& host, juce::MidiBuffer& midi, const InputCallback& inputCallback,
                       bool hostBypass, juce::uint32 generation);
    // Moves the fade on and makes a switch it waited for; returns how many of the available
    // samples to process before it is asked again.
    int updateFade (juce::uint32 generation, int available);
    bool updateBypass (bool bypassWanted);
    void switchOversampler();
    void waitUntilQuiet() const;
    void processFrom (EffectBase& node, juce::AudioBuffer<float>& buffer, bool& outputReached);
    /** Prepares the node at the highest factor (sizing its storage) and then at the current
        one; what it was prepared for. Takes the set-up lock. */
    EffectBase::PreparedFor prepareNodeForAllFactors (EffectBase& node);
    /** As prepareNodeForAllFactors, for a caller that holds the set-up lock. */
    EffectBase::PreparedFor prepareForSetUp (EffectBase& node);
    int currentFactor() const noexcept;
    void delayForBypass (const juce::AudioBuffer<float>& host, bool readDelayed) noexcept;
    bool reaches (const EffectBase& from, const EffectBase& to) const;
    const char* refusalReason (const ConnectionInfo&) const;
    int mostRunsPerBlockWith (const ConnectionInfo& extra) const;

    /** Runs of one node in one block beyond which a connection is refused. */
    static constexpr int maxRunsPerBlock = 16;
    void listenTo (EffectBase& node, bool shouldListen);

    // The host's set-up: written by a prepare on the host's thread, read where the message
    // thread prepares a node; both under setUpLock (the audio thread never runs beside a prepare).
    std::mutex setUpLock;
    double sampleRate = 48000.0;
    int blockSize = 512;
    ChainIOStage stage;
    juce::OwnedArray<EffectBase> effects;
    kvb::SpinLock graphLock;
    juce::UndoManager* undoManager = nullptr;
    // The last node id given; the fixed nodes hold the first two. Message thread.
    juce::uint32 lastNodeId = 2;
    InputProcessor inputNode;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> bypassCopy, bypassAtOldLatency;
    kvb::DelayLine bypassDelay;
    OutputProcessor outputNode;
    std::unique_ptr<kvb::PresetManager>& presetManager;
    ChainEditCallbacks* editCallbacks = nullptr;
    std::unique_ptr<kvb::ForwardingParametersManager>* forwardingManager = nullptr;
    // A node parameter changed on another thread: the preset is marked as changed on the
    // message thread. Restores from other threads are posted here too.
    kvb::DeferredAction deferred { 32, [this] { if (dirtyPending.exchange (false)) markPresetDirty(); } };
    std::atomic<bool> dirtyPending { false };
    // The nodes' rest states for the set-up they were prepared for; they follow node parameters
    // and new nodes on the message thread, none while a change is made quietly.
    RestKeeper rests { stage, inputNode, outputNode, effects, [this] { return quietRequests.load() > 0; } };
    std::unique_ptr<StateHandler> stateHandler;
    // The innermost QuietChange under way; message thread or under its lock.
    QuietChange* openChange = nullptr;
    std::atomic<int> readiedWhileSilent { 0 };
    juce::MidiBuffer oversampledMidi, emptyMidi;
    std::atomic<double> tempo { 0.0 };
    // The states of the nodes the undo history keeps stowed.
    kvb::SharedStatePool stowedStates;

    // A switch of oversampler, or a change while a ScopedQuiet lives, fades the output out
    // first and back in afterwards. Generations count the quiet spells; the audio thread
    // publishes the one it has gone silent for.
    SwitchFade fade;
    // The pedal's share against its bypass (the input at the latency): full while the pedal is
    // on, gone while bypassed, a crossfade in between. Audio thread.
    SwitchFade pedal;
    // The bypass's input at the latency before a switch giving way to the one after it. Audio thread.
    SwitchFade latencyFade;
    int bypassLatency = 0, oldBypassLatency = 0;
    bool lastOutputSilent = true; // the pedal's share of the last piece was silent; audio thread
    // Set by a prepare: the first block starts at the values its parameters hold then.
    std::atomic<bool> startAtBlockValues { false };
    std::atomic<int> quietRequests { 0 };
    std::atomic<juce::uint32> quietGeneration { 0 }, silentGeneration { 0 };
    // The host's blocks: their thread, and how late they came lately. A state call that finds
    // the next block later than that takes it that the host holds its blocks until it returns.
    HostBlockTiming timing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsChain)
};
} // namespace zbd
