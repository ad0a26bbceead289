/*
 * Gives graph nodes their common machinery: parameter state, port buffers, connection bookkeeping
 * and a shared convolution queue. The prepareNode(), restoreNode(), processNode() and
 * releaseNode() wrappers call the node's own virtual work and add the shared duties around it,
 * such as sizing the input buffers or honouring the on/off switch. A connection is stored in full
 * at its source, while its target keeps only a sorted list of the port numbers being fed.
 */
#include "effects/EffectBase.h"
#include "core/ParamUtils.h"
#include "core/XmlValueTree.h"
#include "platform/SpinLock.h"
#include <juce_dsp/juce_dsp.h>
#include <mutex>

namespace zbd
{
//==============================================================================
class EffectBase::ConvolutionMessageQueue
{
public:
    /** The live instance, or a new one when the last holder has gone. */
    static std::shared_ptr<ConvolutionMessageQueue> getInstance()
    {
        static kvb::SpinLock lock;
        // A weak pointer does not keep the instance alive: it goes when the last node holding it
        // is destroyed, and the next node makes a new one.
        static std::weak_ptr<ConvolutionMessageQueue> instance;

        // Held across both the check and the creation, so two nodes constructed on different
        // threads cannot end up with separate instances.
        kvb::SpinLock::ScopedLock sl (lock);
        auto strong = instance.lock();
        if (strong == nullptr)
        {
            strong = std::make_shared<ConvolutionMessageQueue>();
            instance = strong;
        }
        return strong;
    }

    // The framework's queue starts a thread that wakes every 10 ms whether or not work comes,
    // which alone costs an idle program over 1 % of a core: it is made for the first node that
    // asks for it, not with the first node.
    juce::dsp::ConvolutionMessageQueue& getQueue()
    {
        // Threads that arrive together wait for the one creation and then share its result. Once
        // made, the queue lives as long as this instance.
        std::call_once (made, [this] { queue = std::make_unique<juce::dsp::ConvolutionMessageQueue>(); });
        return *queue;
    }

private:
    std::once_flag made;
    std::unique_ptr<juce::dsp::ConvolutionMessageQueue> queue;
};

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout EffectBase::createBaseLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { onOffId, 0 }, "On/Off", true));
    return layout;
}

// The port counts are read from the lists that are then moved into the type members. Members
// initialise in declaration order, so the counts must be declared before the types, or they would
// be taken from moved-from lists.
EffectBase::EffectBase (const juce::String& nodeName, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                        PortTypes inputTypesIn, PortTypes outputTypesIn, juce::UndoManager* undoManager)
    : JuceProcWrapper (nodeName),
      parameters (*this, undoManager, "Parameters", std::move (layout)),
      numInputPorts ((int) inputTypesIn.size()),
      numOutputPorts ((int) outputTypesIn.size()),
      inputTypes (std::move (inputTypesIn)),
      outputTypes (std::move (outputTypesIn))
{
    // Holds at least one slot even for a node without outputs, unlike outputPorts, which has
    // exactly one entry per port.
    outputBuffers.assign ((size_t) juce::jmax (1, numOutputPorts), nullptr);
    outputPorts.resize ((size_t) numOutputPorts);
    inputBuffers.resize ((size_t) numInputPorts);
    // Keeps the pointer to the parameter's atomic value, which spares processNode() a lookup by
    // name on every block.
    onOff = parameters.getRawParameterValue (onOffId);
    jassert (onOff != nullptr); // every layout starts from createBaseLayout()
    messageQueue = ConvolutionMessageQueue::getInstance();
}

EffectBase::EffectBase (const juce::String& nodeName, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                        juce::UndoManager* undoManager)
    : EffectBase (nodeName, std::move (layout), { PortType::Audio }, { PortType::Audio }, undoManager)
{
}

juce::dsp::ConvolutionMessageQueue& EffectBase::getConvolutionMessageQueue()
{
    return messageQueue->getQueue();
}

EffectBase::~EffectBase() = default;

//==============================================================================
std::unique_ptr<juce::XmlElement> EffectBase::getStateXml()
{
    auto xml = parameters.copyState().createXml();
    // The fallback element carries the state's own type as its tag, because setStateXml() ignores
    // an element with any other tag.
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (parameters.state.getType());

    xml->setAttribute ("x_pos", juce::String (xPos));
    xml->setAttribute ("y_pos", juce::String (yPos));
    xml->setAttribute ("forwarding_params_slot_index", forwardingSlotIndex);
    return xml;
}

void EffectBase::setStateXml (const juce::XmlElement* xml, const cmn::VersionNumber&, bool shouldRestorePosition)
{
    // A null or foreign element leaves the parameters, slot index and position untouched.
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    // Assigned rather than replaceState(), which would clear the shared undo history: node
    // states are restored inside undoable graph edits. Message thread, like the tree's timer.
    parameters.state = kvb::ParamUtils::withoutNonFiniteValues (kvb::valueTreeFromXml (*xml));
    // An element without this attribute resets the index to -1.
    forwardingSlotIndex = xml->getIntAttribute ("forwarding_params_slot_index", -1);

    if (shouldRestorePosition)
        restorePosition (xml);
}

void EffectBase::restorePosition (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    // A missing coordinate becomes 0, not the node's present one.
    xPos = (float) xml->getDoubleAttribute ("x_pos", 0.0);
    yPos = (float) xml->getDoubleAttribute ("y_pos", 0.0);
}

juce::String EffectBase::getPortName (int port, bool isInput) const
{
    // Indexed by the numeric value of PortType, so the order here must follow that enumeration.
    static const char* typeNames[] = { "Audio", "Modulation", "Level" };
    const auto type = (int) (isInput ? getInputPortType (port) : getOutputPortType (port));
    // A port out of range has type -1, which fails this test and leaves just " Input" or " Output"
    // as the name.
    const juce::String typeName = juce::isPositiveAndBelow (type, 3) ? typeNames[type] : "";
    return typeName + (isInput ? " Input" : " Output");
}

PortType EffectBase::getInputPortType (int port) const noexcept
{
    return juce::isPositiveAndBelow (port, numInputPorts) ? inputTypes[(size_t) port] : (PortType) -1;
}

PortType EffectBase::getOutputPortType (int port) const noexcept
{
    return juce::isPositiveAndBelow (port, numOutputPorts) ? outputTypes[(size_t) port] : (PortType) -1;
}

//==============================================================================
void EffectBase::prepareNode (double sampleRate, int maxBlockSize)
{
    // The node prepares itself first; its input buffers are then given two channels of the full
    // block size and cleared, so a port that nothing writes to reads as silence.
    prepare (sampleRate, maxBlockSize);

    for (auto& b : inputBuffers)
    {
        b.setSize (2, maxBlockSize, false, false, true);
        b.clear();
    }
}

// Takes the place of prepareNode() when the node is brought back from a slot. The input buffers
// need sizing here too, as releaseNode() drops their storage.
void EffectBase::restoreNode (int slot, double sampleRate, int maxBlockSize)
{
    restore (slot, sampleRate, maxBlockSize);

    for (auto& b : inputBuffers)
    {
        b.setSize (2, maxBlockSize, false, false, true);
        b.clear();
    }
}

void EffectBase::processNode (juce::AudioBuffer<float>& buffer)
{
    // Read once, so a whole block is either processed or bypassed. Relaxed order is enough because
    // no other data depends on this value.
    if (onOff->load (std::memory_order_relaxed) == 0.0f)
        processBypassed (buffer);
    else
        process (buffer);
}

void EffectBase::releaseNode()
{
    release();
    // Assigning an empty buffer gives the memory back, which resizing with reallocation avoided
    // would not do.
    for (auto& b : inputBuffers)
        b = juce::AudioBuffer<float>();
    preparedAhead = {}; // whatever it was prepared for, its storage is gone
}

//==============================================================================
void EffectBase::addOutputConnection (const ConnectionInfo& c)
{
    jassert (c.source == this && c.target != nullptr && juce::isPositiveAndBelow (c.sourcePort, numOutputPorts));
    outputPorts[(size_t) c.sourcePort].add (c);

    auto& targetIncoming = c.target->incoming;
    // Inserting after equal entries keeps the list sorted: adding 1 to {0, 1, 2} gives {0, 1, 1,
    // 2}. A port fed by two connections therefore appears twice.
    targetIncoming.insert (std::upper_bound (targetIncoming.begin(), targetIncoming.end(), c.targetPort), c.targetPort);
    // Called last, so the target's handler already finds both ends of the connection recorded.
    c.target->inputConnectionChanged (c.targetPort, true);
}

void EffectBase::removeOutputConnection (const ConnectionInfo& c)
{
    if (! juce::isPositiveAndBelow (c.sourcePort, numOutputPorts))
        return;

    auto& port = outputPorts[(size_t) c.sourcePort];
    for (int i = 0; i < port.size(); ++i)
    {
        // Copied rather than referenced, because the entry is removed below while its target and
        // port are still needed.
        const auto existing = port.getReference (i);
        if (existing.target != c.target || existing.targetPort != c.targetPort)
            continue;

        port.remove (i);

        auto* target = existing.target;
        auto& targetIncoming = target->incoming;
        // Erases a single occurrence, so other connections into the same port stay counted.
        auto it = std::find (targetIncoming.begin(), targetIncoming.end(), existing.targetPort);
        if (it != targetIncoming.end())
            targetIncoming.erase (it);

        // Clears what the last block left in the port's buffer, which could otherwise still be
        // heard after the connection has gone.
        if (juce::isPositiveAndBelow (existing.targetPort, target->numInputPorts))
            target->inputBuffers[(size_t) existing.targetPort].clear();

        target->inputConnectionChanged (existing.targetPort, false);
        // One call removes one connection; an identical second entry would stay. Leaving here also
        // ends the loop, whose indices shifted with the removal.
        return;
    }
}
} // namespace zbd
