/*
 * Tests what the nodes share through their base: ports, the on/off switch, buffers, connections,
 * saved state and the convolution queue. AddNode stands in for a real effect by adding a constant
 * and counting its runs, which shows whether processing took place. Connections are made on the
 * source node, and the target keeps the count and is told of changes. The last tests go wider, to
 * every registered node type and to the threads of the process.
 */
#include <gtest/gtest.h>
#include "effects/InputProcessor.h"
#include "effects/OutputProcessor.h"
#include "effects/EffectRegistry.h"
#include "support/MessagePump.h"
#include "support/TestNodes.h"
#include "core/ZembrikProcessor.h"
#include <set>

using zbd::PortType;
using kztest::AddNode;

TEST (EffectBase, FixedNodesHaveTheirPortsAndUids)
{
    zbd::InputProcessor in (nullptr);
    zbd::OutputProcessor out (nullptr);

    EXPECT_EQ (in.getUid(), "33B2FF10-84EF-4858-93A2-84F33E90DE3C");
    EXPECT_EQ (out.getUid(), "647C342B-348E-4BD1-830C-424DE2A9F6E3");
    EXPECT_EQ (in.getCategory(), 6);
    EXPECT_EQ (out.getCategory(), 6);
    EXPECT_EQ (in.getName(), "");
    // The outer brackets keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ ((std::pair { in.getNumInputPorts(), in.getNumOutputPorts() }), (std::pair { 0, 1 }));
    EXPECT_EQ ((std::pair { out.getNumInputPorts(), out.getNumOutputPorts() }), (std::pair { 1, 0 }));
    EXPECT_EQ (in.getPortName (0, false), "Audio Output");
    EXPECT_EQ (out.getPortName (0, true), "Audio Input");

    auto* onOff = in.getParameters().getParameter ("on_off");
    ASSERT_NE (onOff, nullptr);
    EXPECT_EQ (onOff->getName (100), "On/Off");
    EXPECT_EQ (onOff->getValue(), 1.0f);
}

TEST (EffectBase, PortNamesByType)
{
    // The values 7 and -3 match no port type; their names keep the space and the direction and
    // leave the type out.
    AddNode node (0.0f, { PortType::Audio, PortType::Modulation, PortType::Level, (PortType) 7 },
                  { PortType::Level, (PortType) -3 });
    EXPECT_EQ (node.getPortName (0, true), "Audio Input");
    EXPECT_EQ (node.getPortName (1, true), "Modulation Input");
    EXPECT_EQ (node.getPortName (2, true), "Level Input");
    EXPECT_EQ (node.getPortName (3, true), " Input");
    EXPECT_EQ (node.getPortName (0, false), "Level Output");
    EXPECT_EQ (node.getPortName (1, false), " Output");
}

TEST (EffectBase, OnOffChoosesProcessOrPassThrough)
{
    AddNode node (0.5f);
    zbd::OutputProcessor out (nullptr);
    node.prepareNode (48000.0, 16);

    juce::AudioBuffer<float> buffer (2, 16), published (2, 16);
    buffer.clear();
    node.processNode (buffer);
    EXPECT_EQ (buffer.getSample (1, 15), 0.5f);

    for (auto* n : std::initializer_list<zbd::EffectBase*> { &node, &out })
        n->getParameters().getParameter ("on_off")->setValueNotifyingHost (0.0f);

    node.processNode (buffer);
    // Still 0.5, since a second run would have made it 1.0; the run count confirms that the node
    // was passed over.
    EXPECT_EQ (buffer.getSample (1, 15), 0.5f);
    EXPECT_EQ (node.runs, 1);

    // Switched off, the output node still says where the result lies.
    out.processNode (published);
    // The node hands back the address of the caller's buffer, not a copy, so the pointer is good
    // only while that buffer lives.
    EXPECT_EQ (out.getOutputBuffer (0), &published);
}

// Every input port gets its own stereo buffer of the prepared block length, and release shrinks it
// to no channels and no samples.
TEST (EffectBase, PrepareSizesInputBuffersAndReleaseFreesThem)
{
    AddNode node (0.0f, { PortType::Audio, PortType::Audio });
    node.prepareNode (96000.0, 64);
    EXPECT_EQ (node.preparedRate, 96000.0);
    for (int port = 0; port < 2; ++port)
    {
        EXPECT_EQ (node.getInputBuffer (port).getNumChannels(), 2);
        EXPECT_EQ (node.getInputBuffer (port).getNumSamples(), 64);
    }
    node.releaseNode();
    EXPECT_EQ (node.getInputBuffer (1).getNumChannels(), 0);
    EXPECT_EQ (node.getInputBuffer (1).getNumSamples(), 0);
}

TEST (EffectBase, LookupTablesBelongToTheNodeTypeAlone)
{
    // The using lines make the two tables reachable from the test.
    struct BookkeepingNode : AddNode
    {
        using AddNode::namedLookup;
        using AddNode::numberedLookup;
    };

    // The second node stays untouched to prove that the tables are held per node and not shared.
    BookkeepingNode node, other;
    EXPECT_TRUE (node.namedLookup.empty() && node.numberedLookup.empty());
    node.namedLookup["impulse"] = "cab.wav";
    node.numberedLookup[3] = 0.5;

    // Preparing, running and releasing the node leave them alone.
    node.prepareNode (48000.0, 32);
    juce::AudioBuffer<float> b (2, 32);
    node.processNode (b);
    node.releaseNode();
    EXPECT_EQ (node.namedLookup["impulse"], juce::var ("cab.wav"));
    EXPECT_EQ (node.numberedLookup[3], juce::var (0.5));
    EXPECT_TRUE (other.namedLookup.empty() && other.numberedLookup.empty());
}

TEST (EffectBase, ConnectionsKeepCountsAndOrder)
{
    // Records each notice in order, so the test can check how often the target was told as well as
    // what.
    struct Watcher : AddNode
    {
        Watcher() : AddNode (0.0f, { PortType::Audio, PortType::Audio }) {}
        void inputConnectionChanged (int port, bool connected) override { events.push_back ({ port, connected }); }
        std::vector<std::pair<int, bool>> events;
    };

    AddNode a, b;
    Watcher t;
    // Gives the input buffers their size, without which the sample written to port 1 below would
    // have no place.
    t.prepareNode (48000.0, 8);

    const zbd::ConnectionInfo a1 { &a, 0, &t, 1 }, b1 { &b, 0, &t, 1 }, a0 { &a, 0, &t, 0 };
    a.addOutputConnection (a1);
    b.addOutputConnection (b1);
    a.addOutputConnection (a0);
    EXPECT_EQ (t.getNumIncomingConnections(), 3); // two into the same port count twice
    EXPECT_EQ (a.getConnections (0).size(), 2);
    EXPECT_EQ (a.getConnections (0)[0], a1);

    t.getInputBuffer (1).setSample (0, 0, 4.0f);
    // The connection is found by value, since this is a new object equal to a1. Removing it also
    // clears the target's input buffer on that port, even though b still feeds the same port.
    a.removeOutputConnection ({ &a, 0, &t, 1 });
    EXPECT_EQ (t.getNumIncomingConnections(), 2);
    EXPECT_EQ (a.getConnections (0)[0], a0);
    EXPECT_EQ (t.getInputBuffer (1).getSample (0, 0), 0.0f);

    // Removing a connection the port does not hold changes nothing and tells nobody.
    const auto eventsBefore = t.events.size();
    // b is connected to port 1 and not port 0, so this matches nothing.
    b.removeOutputConnection ({ &b, 0, &t, 0 });
    EXPECT_EQ (t.getNumIncomingConnections(), 2);
    EXPECT_EQ (t.events.size(), eventsBefore);

    EXPECT_EQ (t.events, (std::vector<std::pair<int, bool>> { { 1, true }, { 1, true }, { 0, true }, { 1, false } }));
}

TEST (EffectBase, StateXmlRoundTrip)
{
    AddNode node;
    node.setPosition ({ 12.5f, -3.0f });
    node.setForwardingSlotIndex (2);
    node.getParameters().getParameter ("on_off")->setValueNotifyingHost (0.0f);

    auto xml = node.getStateXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    EXPECT_EQ (xml->getStringAttribute ("forwarding_params_slot_index"), "2");
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("x_pos"), 12.5f);
    // Position and slot follow whatever the tree itself wrote.
    const auto n = xml->getNumAttributes();
    // Counted from the end because the number of attributes ahead of them is up to the parameter
    // tree.
    EXPECT_EQ (xml->getAttributeName (n - 3), "x_pos");
    EXPECT_EQ (xml->getAttributeName (n - 1), "forwarding_params_slot_index");

    AddNode copy;
    // The last argument decides whether the position is restored. With false the switch and slot
    // come back, but the node stays at the origin.
    copy.setStateXml (xml.get(), {}, false);
    EXPECT_EQ (copy.getParameters().getParameter ("on_off")->getValue(), 0.0f);
    EXPECT_EQ (copy.getForwardingSlotIndex(), 2);
    EXPECT_EQ (copy.getPosition(), juce::Point<float> ());

    copy.setStateXml (xml.get(), {}, true);
    EXPECT_EQ (copy.getPosition(), juce::Point<float> (12.5f, -3.0f));

    // Missing attributes give the defaults.
    xml->removeAttribute ("forwarding_params_slot_index");
    xml->removeAttribute ("x_pos");
    xml->removeAttribute ("y_pos");
    copy.setStateXml (xml.get(), {}, true);
    // Missing values reset the node rather than keep what it had: the slot goes from 2 to -1 and
    // the position from (12.5, -3) to the origin.
    EXPECT_EQ (copy.getForwardingSlotIndex(), -1);
    EXPECT_EQ (copy.getPosition(), juce::Point<float> ());
}

// A wrong tag or a null pointer must be refused before anything is read, so even the valid slot
// and position attributes in this element have no effect.
TEST (EffectBase, StateXmlWithAnotherTagChangesNothing)
{
    AddNode node;
    node.setForwardingSlotIndex (4);
    node.setPosition ({ 1.0f, 2.0f });

    juce::XmlElement wrong ("Preset");
    wrong.setAttribute ("forwarding_params_slot_index", 9);
    wrong.setAttribute ("x_pos", 7.0);
    node.setStateXml (&wrong, {}, true);
    node.setStateXml (nullptr, {}, true);
    node.restorePosition (&wrong);

    EXPECT_EQ (node.getForwardingSlotIndex(), 4);
    EXPECT_EQ (node.getPosition(), juce::Point<float> (1.0f, 2.0f));
}

TEST (EffectBase, StateValuesThatAreNotNumbersRestoreTheDefaults)
{
    // Walks the registry, so newly registered node types are covered without a change here.
    for (const auto& [uid, descriptor] : zbd::EffectRegistry::getInstance().getDescriptors())
    {
        SCOPED_TRACE (uid);
        auto node = descriptor.factory (nullptr);
        node->prepare (48000.0, 64);
        auto xml = node->getStateXml();
        for (auto* param : xml->getChildIterator())
            if (param->getStringAttribute ("id") != zbd::EffectBase::onOffId)
                param->setAttribute ("value", "nan");

        node->setStateXml (xml.get(), {}, true);
        for (auto* p : node->getParameters().processor.getParameters())
            EXPECT_EQ (p->getValue(), p->getDefaultValue()) << static_cast<juce::RangedAudioParameter*> (p)->paramID;

        juce::AudioBuffer<float> block (2, 64);
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.1f * std::sin (0.1f * (float) i));
        // Runs without another prepare, so a NaN that had slipped into a parameter or a ramp would
        // reach the output.
        node->process (block);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (0, i)) && std::isfinite (block.getSample (1, i))) << i;
    }
}

namespace
{
/** The ids of this process's threads. */
std::set<juce::String> threadIds()
{
    // Linux lists each thread of the process as a directory named by its id. Where that path does
    // not exist the set is empty.
    std::set<juce::String> ids;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.insert (task.getFileName());
    return ids;
}

// Returns the ids present now but not in the earlier snapshot; threads that have ended since are
// ignored.
std::set<juce::String> threadsAdded (const std::set<juce::String>& before)
{
    std::set<juce::String> added;
    for (const auto& id : threadIds())
        if (before.count (id) == 0)
            added.insert (id);
    return added;
}

bool threadGone (const juce::String& id)
{
    // An ended thread leaves the task list a moment after it has returned.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
    // Polls every millisecond up to the timeout. The list is read once more afterwards, so the
    // answer reflects the latest state and not merely that time ran out.
    while (threadIds().count (id) != 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    return threadIds().count (id) == 0;
}

// Makes the queue's accessor callable from the test.
struct ConvolutionUser : public AddNode
{
    using EffectBase::getConvolutionMessageQueue;
};
} // namespace

// The framework's queue wakes its thread every 10 ms whether or not work comes.
TEST (EffectBase, TheSharedConvolutionQueueRunsAThreadOnlyOnceANodeAsksForIt)
{
    auto processor = std::make_unique<ZembrikProcessor>(); // every node of a whole chain
    processor->prepareToPlay (48000.0, 256);
    auto first = std::make_unique<ConvolutionUser>();
    auto second = std::make_unique<ConvolutionUser>();
    // Taken after the processor and both nodes exist. If any of them had already started the
    // queue, its thread would be in this snapshot and the count of new threads below would be 0.
    const auto idle = threadIds();

    auto* queue = &first->getConvolutionMessageQueue();
    // Both nodes ask before the threads are counted, so a second queue would show up as a second
    // thread too.
    EXPECT_EQ (&second->getConvolutionMessageQueue(), queue) << "one queue for the whole process";
    const auto added = threadsAdded (idle);
    ASSERT_EQ (added.size(), 1u) << "a thread was running before any node asked, or none started";

    // Ends everything but the second node, which alone must then keep the queue and its thread
    // alive.
    processor.reset();
    first.reset();
    EXPECT_EQ (threadIds().count (*added.begin()), 1u) << "went while a node holds the queue";
    // With the last holder gone the thread has to end, which is waited for because it may take a
    // moment to leave the list.
    second.reset();
    EXPECT_TRUE (threadGone (*added.begin())) << "outlived the last node";
}
