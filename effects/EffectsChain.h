#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include "core/DeferredAction.h"
#include "effects/ChainIOStage.h"
#include "effects/InputProcessor.h"
#include "effects/OutputProcessor.h"
#include "platform/Signal.h"
#include "platform/SpinLock.h"

namespace kvb
{
class PresetManager;
}

namespace zbd
{
/** The processor's audio path: effect nodes between the fixed input and output nodes,
    wrapped by the input/output stage. It owns the nodes, serialises structural changes
    against the audio thread with a try-lock (a block that finds it held passes through
    untouched), walks the graph for every block and announces changes through signals.

    Structural operations run on the message thread. A connection that would close a cycle
    is refused, so the walk always ends. */
class EffectsChain : private juce::AudioProcessorValueTreeState::Listener
{
public:
    using LatencyCallback = ChainIOStage::LatencyCallback;
    using InputCallback = ChainIOStage::InputCallback;

    /** mainTree holds the stage's parameters and the undo manager the fixed nodes report to;
        presetManagerSlot is the processor's slot (it may still be empty). */
    EffectsChain (juce::AudioProcessorValueTreeState& mainTree,
                  std::unique_ptr<kvb::PresetManager>& presetManagerSlot,
                  LatencyCallback latencyCallback);
    ~EffectsChain() override;

    //==============================================================================
    /** Processes one host block in place. Audio thread; never waits and, once prepared,
        allocates nothing. */
    void process (juce::AudioBuffer<float>& host, juce::MidiBuffer& midi, const InputCallback& inputCallback = {});

    /** Prepares the stage and every node for this rate and at most this many samples. */
    void prepare (double sampleRate, int blockSize);

    /** Prepares the fixed nodes and every effect node at the current oversampled rate. */
    void prepareEffects();

    //==============================================================================
    /** Takes a node into the graph: instance number, tempo, prepare, then effectAdded. */
    void addEffect (std::unique_ptr<EffectBase> node);

    /** Takes a node out, together with every connection that still leaves or reaches it,
        and moves it into ownerSlot (destroying what the slot held). */
    void removeEffect (EffectBase* node, std::unique_ptr<EffectBase>& ownerSlot);

    /** Connects two nodes of this graph. Refused (logged, false) when a node is not in the
        graph, a port does not exist or the connection would close a cycle. */
    bool addConnection (const ConnectionInfo& connection);

    /** Removes a connection; true when it existed. */
    bool removeConnection (const ConnectionInfo& connection);

    /** True when the connection could be added without breaking the graph. */
    bool canConnect (const ConnectionInfo& connection) const;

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
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void markPresetDirty();

    void processChunk (juce::AudioBuffer<float>& host, juce::MidiBuffer& midi, const InputCallback& inputCallback);
    void processFrom (EffectBase& node, juce::AudioBuffer<float>& buffer, bool& outputReached);
    void prepareNodeForAllFactors (EffectBase& node);
    void delayForBypass (const juce::AudioBuffer<float>& host) noexcept;
    bool reaches (const EffectBase& from, const EffectBase& to) const;
    const char* refusalReason (const ConnectionInfo&) const;
    void listenTo (EffectBase& node, bool shouldListen);

    double sampleRate = 48000.0;
    int blockSize = 512;
    ChainIOStage stage;
    juce::OwnedArray<EffectBase> effects;
    kvb::SpinLock graphLock;
    juce::UndoManager* undoManager = nullptr;
    InputProcessor inputNode;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> bypassCopy;
    kvb::DelayLine bypassDelay;
    OutputProcessor outputNode;
    std::unique_ptr<kvb::PresetManager>& presetManager;
    kvb::DeferredAction deferred { 32 };
    juce::MidiBuffer oversampledMidi, emptyMidi;
    std::atomic<double> tempo { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsChain)
};
} // namespace zbd
