#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>
#include "effects/JuceProcWrapper.h"
#include "effects/ConnectionInfo.h"
#include "core/VersionNumber.h"

namespace juce::dsp
{
class ConvolutionMessageQueue;
}

namespace zbd
{
class EffectsChain;

/** The category a node reports; the graph runs modulation sources before the audio path. */
namespace EffectCategory
{
    inline constexpr int gain = 0;          // clean gain stage, noise gate
    inline constexpr int distortion = 1;    // overdrive, fuzz clipper, fuzz drive
    inline constexpr int toneStack = 2;     // fuzz tone stack
    inline constexpr int modulation = 5;    // modulation source, walked before the audio path
    inline constexpr int utility = 6;       // input and output nodes, DC blocker
}

/** What flows through a port. Stored as a plain integer, so unknown values survive. */
enum PortType : int
{
    Audio = 0,
    Modulation = 1,
    Level = 2
};

/** Base of every node of the effect graph. A node owns its parameter tree (with the
    "on_off" switch first), its input-port buffers and its outgoing connections; the graph
    prepares it, feeds it buffers and calls processNode() on the audio thread.

    A node type fills in getCategory(), getUid(), prepare() and process(). When the pedal comes
    back from a bypass or the oversampling factor changes, the graph puts every node back at
    rest on the audio thread through restore(); the graph first prepares every node at the
    highest rate and block size, so storage kept when sizes shrink is never allocated there.
    A node type whose prepare() settles its circuit at length keeps that settled state per rate
    off the audio thread (captureRest()) and only copies it back in restore(). */
class EffectBase : public JuceProcWrapper
{
public:
    using PortTypes = std::vector<PortType>;

    /** The "on_off" parameter id every node carries. */
    static constexpr const char* onOffId = "on_off";

    /** The layout every node type starts from: the "on_off" switch, on by default. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createBaseLayout();

    /** A node with the given ports; its parameter tree reports to undoManager (may be null). */
    EffectBase (const juce::String& nodeName, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                PortTypes inputTypes, PortTypes outputTypes, juce::UndoManager* undoManager);

    /** A node with one Audio input and one Audio output. */
    EffectBase (const juce::String& nodeName, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                juce::UndoManager* undoManager);

    ~EffectBase() override;

    //==============================================================================
    /** The node's EffectCategory number. */
    virtual int getCategory() const = 0;
    /** The node type's UID, the registry key. */
    virtual juce::String getUid() const = 0;

    /** A new "Parameters" element with every parameter, the position and the forwarding slot. */
    virtual std::unique_ptr<juce::XmlElement> getStateXml();
    /** Restores parameters and forwarding slot (and the position when asked) from an element
        written by getStateXml(); any other element changes nothing. */
    virtual void setStateXml (const juce::XmlElement* xml, const cmn::VersionNumber& stateVersion, bool restorePosition);

    /** Told after a connection into the input port was added (true) or removed (false). */
    virtual void inputConnectionChanged (int /*inputPort*/, bool /*connected*/) {}

    /** "Audio Input", "Modulation Output" and so on. */
    virtual juce::String getPortName (int port, bool isInput) const;

    /** Sets the node up for this rate and at most this many samples per block. */
    virtual void prepare (double sampleRate, int maxBlockSize) = 0;
    /** Puts the node where prepare (sampleRate, maxBlockSize) would, at the parameter values
        now, without the prepare's cost: from what captureRest() kept in the slot when it was
        kept for this rate and block size and still holds for these values. Audio thread:
        allocates nothing (the node was prepared for at least this much). By default prepare()
        again, for node types whose prepare is only a few designs and resets. */
    virtual void restore (int /*slot*/, double sampleRate, int maxBlockSize) { prepare (sampleRate, maxBlockSize); }
    /** Keeps in the slot (0 to numRestSlots - 1) what restore() needs for this rate at the
        parameter values now; the node's own state is untouched. Not on the audio thread; one
        caller at a time. Nothing by default. */
    virtual void captureRest (int /*slot*/, double /*sampleRate*/, int /*maxBlockSize*/) {}
    /** True when the slot keeps nothing captureRest() made for this rate and block size at the
        parameter values now: a node taken out of a graph and put back after the graph was
        prepared for another set-up holds states kept for the old one. */
    virtual bool isRestStale (int /*slot*/, double /*sampleRate*/, int /*maxBlockSize*/) const { return false; }

    /** Ends every ramp of a control at the parameter's value now: the next block plays the
        values from its first sample. Audio thread, between blocks. Nothing by default. */
    virtual void jumpToParameters() noexcept {}

    /** Slots a node keeps a settled state in: one per oversampling factor. */
    static constexpr int numRestSlots = 5;

    /** Called after the node was taken out of a graph, off the audio thread: frees what
        prepare() sized for the set-up, which the next prepare() sizes again. Nothing by default. */
    virtual void release() {}
    /** Processes one block in place. */
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    /** Called instead of process() while "on_off" is off; the buffer passes unchanged by default. */
    virtual void processBypassed (juce::AudioBuffer<float>& /*buffer*/) {}

    //==============================================================================
    /** prepare(), then sizes every input-port buffer to 2 channels of blockSize samples and clears it. */
    void prepareNode (double sampleRate, int maxBlockSize);
    /** restore(), then the input-port buffers as prepareNode() leaves them. Audio thread. */
    void restoreNode (int slot, double sampleRate, int maxBlockSize);
    /** Runs process() or, while "on_off" is exactly 0, processBypassed(). */
    void processNode (juce::AudioBuffer<float>& buffer);
    /** release(), then frees the input-port buffers; the node must be prepared again before it
        processes. */
    void releaseNode();

    /** Records an outgoing connection (its source must be this node) and tells the target. */
    void addOutputConnection (const ConnectionInfo& connection);
    /** Removes the first outgoing connection to the same target port; nothing when there is none. */
    void removeOutputConnection (const ConnectionInfo& connection);

    /** Reads "x_pos" and "y_pos" (0 when missing) from a "Parameters" element. */
    void restorePosition (const juce::XmlElement* xml);

    //==============================================================================
    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }

    int getNumInputPorts() const noexcept { return numInputPorts; }
    int getNumOutputPorts() const noexcept { return numOutputPorts; }
    PortType getInputPortType (int port) const noexcept;
    PortType getOutputPortType (int port) const noexcept;

    /** The connections leaving an output port, in the order they were made. */
    const juce::Array<ConnectionInfo>& getConnections (int outputPort) const { return outputPorts[(size_t) outputPort]; }
    /** Number of connections that end at this node. */
    int getNumIncomingConnections() const noexcept { return (int) incoming.size(); }

    /** The buffer the graph copies arriving audio of an input port into. */
    juce::AudioBuffer<float>& getInputBuffer (int inputPort) { return inputBuffers[(size_t) inputPort]; }

    /** Where the node's output of a port lies; null stands for the buffer it was processed in. */
    juce::AudioBuffer<float>* getOutputBuffer (int outputPort) const noexcept { return outputBuffers[(size_t) outputPort]; }
    void setOutputBuffer (int outputPort, juce::AudioBuffer<float>* buffer) noexcept { outputBuffers[(size_t) outputPort] = buffer; }

    /** The node's place in a graph view. */
    juce::Point<float> getPosition() const noexcept { return { xPos, yPos }; }
    void setPosition (juce::Point<float> p) noexcept { xPos = p.x; yPos = p.y; }

    /** Forwarding slot (-1 for none). */
    int getForwardingSlotIndex() const noexcept { return forwardingSlotIndex; }
    void setForwardingSlotIndex (int index) noexcept { forwardingSlotIndex = index; }

    /** The node's identity in its graph's recorded edits: given when it first joins a graph and
        kept by the node the undo history rebuilds in its place; 0 before. */
    juce::uint32 getNodeId() const noexcept { return nodeId; }

    /** Number among the graph's nodes of the same UID; -1 outside a graph. */
    int getInstanceNumber() const noexcept { return instanceNumber; }
    void setInstanceNumber (int n) noexcept { instanceNumber = n; }

    /** The graph's tempo in beats per minute, 120 when the node is in no graph. */
    double getTempo() const noexcept { return tempo != nullptr ? tempo->load (std::memory_order_relaxed) : 120.0; }

    /** The block's MIDI events (at the oversampled rate); null outside a block. */
    juce::MidiBuffer* getMidiBuffer() const noexcept { return midiBuffer; }

    /** Process-wide background message queue shared by all nodes. */
    class ConvolutionMessageQueue;

protected:
    /** The background queue all nodes share for loading impulse responses off the audio thread.
        Its thread starts on the first call. */
    juce::dsp::ConvolutionMessageQueue& getConvolutionMessageQueue();

    juce::AudioProcessorValueTreeState parameters;

    /** Two lookup tables a node type may keep its own bookkeeping in, by name and by number;
        the base creates and destroys them and never reads or changes them. */
    std::unordered_map<juce::String, juce::var> namedLookup;
    std::unordered_map<int, juce::var> numberedLookup;

private:
    friend class EffectsChain;
    friend class StowedNode;

    juce::MidiBuffer* midiBuffer = nullptr;
    std::atomic<double>* tempo = nullptr;
    std::vector<juce::AudioBuffer<float>*> outputBuffers;
    std::vector<int> incoming;
    std::atomic<float>* onOff = nullptr;
    int numInputPorts = 0, numOutputPorts = 0;
    std::vector<juce::Array<ConnectionInfo>> outputPorts;
    std::vector<juce::AudioBuffer<float>> inputBuffers;
    int arrivalCount = 0;
    float xPos = 0.0f, yPos = 0.0f;
    std::shared_ptr<ConvolutionMessageQueue> messageQueue;
    PortTypes inputTypes, outputTypes;
    int forwardingSlotIndex = -1;
    int instanceNumber = -1;
    juce::uint32 nodeId = 0;
    // What the graph prepared the node for before a restore took it in (built ahead of the
    // restore); cleared when it is taken in, so taking it in again prepares it.
    struct PreparedFor
    {
        double sampleRate = 0.0;
        int blockSize = 0, maxFactor = 0, factor = 0;
    } preparedAhead;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectBase)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectBase)
};
} // namespace zbd
