/*
 * Writes an effects chain to XML and rebuilds the chain from such XML. setState picks where a
 * rebuild runs: at once, or queued for the message thread. restore then first asks whether the
 * graph matches the element; if not, it empties the graph, adds the saved nodes and wires them
 * last, as edits in an undo manager. Nodes may be built beforehand by prepareAhead and are kept in
 * a list under aheadLock, from which createNode takes them. Links refer to effects by their
 * position among the saved effects, with a negative index for the output node, so writer, rebuild
 * and comparison must count alike.
 */
#include "effects/EffectsChainStateHandler.h"
#include "effects/AddOrRemoveConnection.h"
#include "effects/AddOrRemoveEffect.h"
#include "effects/EffectRegistry.h"
#include "core/ForwardingParametersManager.h"

#include <algorithm>

namespace zbd
{
// restore does not test this tag itself: an element with another root tag only misses the
// alreadyPlays shortcut there and still leads to a rebuild from its "effect" children.
static constexpr const char* chainTag = "effect_chain";

//==============================================================================
void EffectsChain::StateHandler::deliverHostValues() const
{
    if (auto* forwarding = chain.getForwardingManager())
        forwarding->deliverPendingHostValues();
}

std::unique_ptr<juce::XmlElement> EffectsChain::StateHandler::createStateXml (bool presetForm) const
{
    // Must come before the trees are read, or a value the host has just written would be saved as
    // its older one.
    deliverHostValues();
    auto root = std::make_unique<juce::XmlElement> (chainTag);
    for (auto* node : chain.effects)
        writeNode (*root, *node, presetForm);
    // The fixed nodes are told apart by uid when read back and are left out of the index count, so
    // their place after the effects does not shift any stored link.
    writeNode (*root, chain.inputNode, presetForm);
    writeNode (*root, chain.outputNode, presetForm);
    return root;
}

void EffectsChain::StateHandler::writeNode (juce::XmlElement& parent, EffectBase& node, bool presetForm) const
{
    auto* element = parent.createNewChildElement ("effect");
    element->setAttribute ("uid", node.getUid());
    element->setAttribute ("inst", node.getInstanceNumber());
    element->setAttribute ("name", node.getName());

    auto state = node.getStateXml();
    // holdsState reads a missing slot index as -1, so a preset form matches a playing node only
    // when that node has slot -1.
    if (presetForm)
        state->removeAttribute ("forwarding_params_slot_index");
    // The state has to be the first child, ahead of the port elements: restoreNode, holdsState and
    // holdsPosition all find it with getFirstChildElement. The parent takes ownership of the
    // released element.
    element->addChildElement (state.release());

    for (int port = 0; port < node.getNumOutputPorts(); ++port)
    {
        const auto& connections = node.getConnections (port);
        if (connections.isEmpty())
            continue;

        // Port 1 feeding input 0 of effect 2 and input 1 of the output node becomes "port_1" with
        // connection_0=2, connection_end_0=0, connection_1=-1, connection_end_1=1. The -1 is what
        // indexOf gives for a node that is not among the effects. readPorts counts attributes in
        // pairs, so nothing else may be added to this element.
        auto* portElement = element->createNewChildElement ("port_" + juce::String (port));
        for (int k = 0; k < connections.size(); ++k)
        {
            const auto& c = connections.getReference (k);
            portElement->setAttribute ("connection_" + juce::String (k), chain.effects.indexOf (c.target));
            portElement->setAttribute ("connection_end_" + juce::String (k), c.targetPort);
        }
    }
}

bool EffectsChain::StateHandler::isValidState (const juce::XmlElement* element)
{
    // Tested first because the tag test below dereferences the element. Only the root is judged
    // here, not the effects inside it.
    if (element == nullptr)
    {
        juce::Logger::writeToLog ("Invalid effects chain state!");
        return false;
    }
    if (! element->hasTagName (chainTag))
    {
        juce::Logger::writeToLog ("State contains invalid state tag: " + element->getTagName() + ", expected: " + chainTag);
        return false;
    }
    return true;
}

//==============================================================================
EffectsChain::StateHandler::PortLists EffectsChain::StateHandler::restoreNode (const juce::XmlElement& element, EffectBase& node,
                                                                                bool fullState, const cmn::VersionNumber& version)
{
    // An element without a state child leaves the node's values and place as they are. Without
    // fullState only the place is taken, which is how a preset load treats the input and output
    // nodes. The links are returned rather than made, since their targets may not exist yet.
    if (auto* state = element.getFirstChildElement())
    {
        if (fullState)
            node.setStateXml (state, version, true);
        else
            node.restorePosition (state);
    }
    return readPorts (element, node);
}

EffectsChain::StateHandler::PortLists EffectsChain::StateHandler::readPorts (const juce::XmlElement& element, const EffectBase& node)
{
    // One list for each output port the node has now, empty where nothing is stored, so callers
    // may index it by port. Stored ports beyond that count are ignored. Four attributes on a port
    // element give two links, k = 0 and 1.
    PortLists ports ((size_t) node.getNumOutputPorts());
    for (int port = 0; port < node.getNumOutputPorts(); ++port)
        if (auto* portElement = element.getChildByName ("port_" + juce::String (port)))
            for (int k = 0; k < portElement->getNumAttributes() / 2; ++k)
                ports[(size_t) port].emplace_back (portElement->getIntAttribute ("connection_" + juce::String (k)),
                                                   portElement->getIntAttribute ("connection_end_" + juce::String (k)));
    return ports;
}

bool EffectsChain::StateHandler::removeAllEffects (juce::UndoManager& um)
{
    // Bounded: a removal the undo manager declines leaves the node in place, and the loop stops.
    while (! chain.effects.isEmpty())
    {
        // The size is compared as well as the result of perform: an action that reports success
        // but leaves the node in would otherwise keep the loop running for ever.
        const auto before = chain.effects.size();
        auto* last = chain.effects.getLast();
        // The undo/redo test comes first, so no action is even built while the undo manager is
        // replaying. After a refusal the effects not yet removed stay in the chain.
        if (um.isPerformingUndoRedo() || ! um.perform (new AddOrRemoveEffect (chain, last)) || chain.effects.size() >= before)
        {
            juce::Logger::writeToLog ("Unable to remove the effects before restoring the chain state!");
            return false;
        }
    }
    return true;
}

void EffectsChain::StateHandler::connect (juce::UndoManager& um, EffectBase& source, const PortLists& ports,
                                          const std::map<int, EffectBase*>& restored)
{
    const auto nodeAt = [&] (int index) -> EffectBase*
    {
        // Any negative index means the output node, the counterpart of the -1 that writeNode
        // stores. Other indices are looked up among the nodes that were really added, not in
        // chain.effects, whose positions differ once an element has been skipped.
        if (index < 0)
            return &chain.outputNode;
        auto it = restored.find (index);
        return it != restored.end() ? it->second : nullptr;
    };

    for (int port = 0; port < juce::jmin ((int) ports.size(), source.getNumOutputPorts()); ++port)
        for (auto [targetIndex, targetPort] : ports[(size_t) port])
        {
            auto* target = nodeAt (targetIndex);
            if (target == nullptr)
            {
                juce::Logger::writeToLog ("Dropped a connection to effect " + juce::String (targetIndex)
                                          + ", which was not restored");
                continue;
            }
            // A link from a node to itself, or to an input port the target does not have, is
            // passed over without a log entry, and the remaining links are still made.
            if (target == &source || ! juce::isPositiveAndBelow (targetPort, target->getNumInputPorts()))
                continue;

            // The graph refuses, and logs, a connection that would close a cycle.
            um.perform (new AddOrRemoveConnection (chain, { &source, port, target, targetPort }, false));
        }
}

bool EffectsChain::StateHandler::restore (juce::UndoManager* undoManagerToUse, const juce::XmlElement& element,
                                          const cmn::VersionNumber& version, bool keepTransaction)
{
    // A load of what already plays (a preset just saved, say, or a host's state after the
    // preset it names) leaves the sound alone; a whole state still sets the fixed nodes.
    if (alreadyPlays (element))
    {
        // alreadyPlays compares only the places and wiring of the fixed nodes, not their values,
        // so a whole state has to set those here. The port lists are ignored because the wiring is
        // known to match.
        if (! keepTransaction)
            for (auto* child : element.getChildWithTagNameIterator ("effect"))
                if (const auto uid = child->getStringAttribute ("uid"); uid == InputProcessor::uid || uid == OutputProcessor::uid)
                    restoreNode (*child, uid == InputProcessor::uid ? static_cast<EffectBase&> (chain.inputNode) : chain.outputNode, true, version);
        return true;
    }

    // Without an undo manager the edits are made on a scratch one and forgotten with it.
    juce::UndoManager scratch;
    // scratch is declared ahead of the ScopedQuiet, so it is destroyed after it, and the removed
    // nodes its actions own outlive the silence.
    auto& um = undoManagerToUse != nullptr ? *undoManagerToUse : scratch;

    // The whole rebuild is made faded out, not each of its edits on its own.
    const ScopedQuiet quiet (chain);

    auto* forwarding = chain.getForwardingManager();
    // The earlier setting is remembered and put back at the end, so a suspension that was already
    // in force when restore began stays in force.
    const bool wasSuspended = forwarding != nullptr && forwarding->getSuspendHostNotifications();
    if (forwarding != nullptr)
        forwarding->setSuspendHostNotifications (true);

    // keepTransaction decides two things: whether the edits join the undo manager's current
    // transaction, and, further down, whether the fixed nodes get only their places instead of
    // their whole state.
    if (! keepTransaction)
        um.beginNewTransaction();

    // The disconnections go to the same undo manager as the removals: the removed nodes live
    // in its actions, so nothing else can refer to them once that undo manager is gone.
    bool complete = true;
    // Walks a copy of the pointers, so the loop does not depend on chain.effects staying
    // unchanged. The call stands before "&& complete" so that a node is still disconnected after
    // an earlier one has failed.
    for (auto* node : juce::Array<EffectBase*> (chain.effects.begin(), chain.effects.size()))
        complete = EffectsChain::disconnectEffect (chain, *node, &um) && complete;
    complete = EffectsChain::disconnectEffect (chain, chain.inputNode, &um) && complete;

    if (removeAllEffects (um))
    {
        // Stored connections name nodes by their index among the saved effects; a skipped
        // element keeps its index, so the later nodes keep their wiring.
        std::map<int, EffectBase*> restored;
        // Being ordered by key, the map also fixes the order in which links are made: the input's
        // first, then those of effects 0, 1, 2 and so on.
        std::map<int, std::pair<EffectBase*, PortLists>> sources; // by saved index, the input node (-1) first
        int savedIndex = 0;

        for (auto* child : element.getChildWithTagNameIterator ("effect"))
        {
            const auto name = child->getStringAttribute ("name");
            const auto uid = child->getStringAttribute ("uid");
            const auto instance = child->getIntAttribute ("inst", -1);

            if (uid == InputProcessor::uid)
            {
                sources[-1] = { &chain.inputNode, restoreNode (*child, chain.inputNode, ! keepTransaction, version) };
                continue;
            }
            if (uid == OutputProcessor::uid)
            {
                restoreNode (*child, chain.outputNode, ! keepTransaction, version);
                continue;
            }

            // Counted before any of the skips below. If the second of three saved effects cannot
            // be created, restored holds 0 and 2: a link to 2 still reaches the third effect, and
            // a link to 1 is dropped by connect.
            const auto index = savedIndex++;
            if (uid.isEmpty())
                continue;

            bool builtAhead = false;
            auto node = createNode (*child, version, builtAhead);
            if (node == nullptr)
            {
                juce::Logger::writeToLog ("unable to create the processor: " + name + "!");
                continue;
            }

            // One built ahead holds this element's state already.
            node->setInstanceNumber (instance);
            // The links are read in both cases, because prepareAhead keeps the node but not its
            // port lists.
            auto ports = builtAhead ? readPorts (*child, *node) : restoreNode (*child, *node, true, version);
            // Taken before the node is moved into the action, and recorded only once perform has
            // succeeded, since after a refusal the pointer must not be used.
            auto* raw = node.get();
            if (! um.perform (new AddOrRemoveEffect (chain, std::move (node))))
            {
                juce::Logger::writeToLog ("Unable to add the restored processor: " + uid);
                complete = false;
                continue;
            }
            restored[index] = raw;
            sources[index] = { raw, std::move (ports) };
        }

        // A separate pass, because an effect may feed one that stands later in the element and had
        // not been added when its source was.
        for (auto& [index, source] : sources)
            connect (um, *source.first, source.second, restored);
    }
    else
    {
        // Nothing of the element is added in this case, but the announcement below is still made,
        // as it is what lifts the suspension of host notifications.
        complete = false;
    }

    // Heard of with the graph's other signals: the nodes' bindings to the forwarded controls
    // are made while the host still hears nothing of them, and it hears of all at once.
    chain.announce ([this, forwarding, wasSuspended]
    {
        chain.stateRestored();

        if (forwarding != nullptr)
        {
            forwarding->setSuspendHostNotifications (wasSuspended);
            forwarding->sendHostUpdate();
        }
    });

    // The scratch undo manager's actions own the nodes taken out: they are heard of first.
    if (undoManagerToUse == nullptr)
        chain.announceWaiting();
    return complete;
}

//==============================================================================
void EffectsChain::StateHandler::prepareAhead (const juce::XmlElement& element, const cmn::VersionNumber& version,
                                               const void* owner)
{
    if (! element.hasTagName (chainTag))
        return;

    // Kept nodes that stand for an earlier child of this element: each stands for one.
    std::vector<size_t> claimed;
    // Two identical children need two nodes: with one kept, the first child claims it and the
    // second finds nothing and is built. The claims are indices into preparedAhead, so they hold
    // only while nothing is erased from it during this call; new entries go to the back and shift
    // none.
    const auto claimKept = [&] (const juce::XmlElement& child)
    {
        const std::lock_guard<std::mutex> lock (aheadLock);
        for (size_t i = 0; i < preparedAhead.size(); ++i)
            if (std::find (claimed.begin(), claimed.end(), i) == claimed.end() && preparedAhead[i].version == version
                && preparedAhead[i].element->isEquivalentTo (&child, false))
            {
                claimed.push_back (i);
                return true;
            }
        return false;
    };

    for (auto* child : element.getChildWithTagNameIterator ("effect"))
    {
        const auto uid = child->getStringAttribute ("uid");
        if (uid.isEmpty() || uid == InputProcessor::uid || uid == OutputProcessor::uid || claimKept (*child))
            continue;

        auto node = EffectRegistry::getInstance().create (uid, chain.getNodeUndoManager());
        if (node == nullptr)
            continue; // the restore says so

        // As the restore sets it up, so what the prepare settles is what it would settle there.
        node->setInstanceNumber (child->getIntAttribute ("inst", -1));
        // The returned links are dropped here; restore reads them again from its own element.
        restoreNode (*child, *node, true, version);
        node->preparedAhead = chain.prepareNodeForAllFactors (*node);

        // The lock is taken only to store the finished node, so building and preparing it does not
        // hold up others that need the list. The element is copied because it serves as the key
        // after the caller's own may be gone.
        const std::lock_guard<std::mutex> lock (aheadLock);
        preparedAhead.push_back ({ std::make_unique<juce::XmlElement> (*child), version, std::move (node), owner });
        claimed.push_back (preparedAhead.size() - 1);
    }
}

void EffectsChain::StateHandler::dropPreparedAhead()
{
    // Declared outside the locked scope, so the nodes are destroyed after the lock is released.
    std::vector<PreparedNode> unused;
    {
        const std::lock_guard<std::mutex> lock (aheadLock);
        unused.swap (preparedAhead);
    }
}

void EffectsChain::StateHandler::dropPreparedAhead (const void* owner)
{
    std::vector<PreparedNode> unused;
    {
        const std::lock_guard<std::mutex> lock (aheadLock);
        for (auto it = preparedAhead.begin(); it != preparedAhead.end();)
        {
            if (it->owner != owner)
            {
                ++it;
                continue;
            }
            // Moved out rather than erased in place, again so that the node's destructor runs
            // without the lock. What erase removes is then an empty entry.
            unused.push_back (std::move (*it));
            it = preparedAhead.erase (it);
        }
    }
}

std::unique_ptr<EffectBase> EffectsChain::StateHandler::createNode (const juce::XmlElement& element, const cmn::VersionNumber& version,
                                                                    bool& builtAhead)
{
    {
        // Finding and removing happen under one lock, so a kept node goes to a single taker. The
        // comparison counts attribute order as a difference; a mismatch only means a new node is
        // built below.
        const std::lock_guard<std::mutex> lock (aheadLock);
        for (auto it = preparedAhead.begin(); it != preparedAhead.end(); ++it)
            if (it->version == version && it->element->isEquivalentTo (&element, false))
            {
                auto node = std::move (it->node);
                preparedAhead.erase (it);
                builtAhead = true;
                return node;
            }
    }
    builtAhead = false;
    chain.noteNodeReadied();
    // Null when the registry cannot make this uid; restore logs that and moves on to the next
    // element.
    return EffectRegistry::getInstance().create (element.getStringAttribute ("uid"), chain.getNodeUndoManager());
}

//==============================================================================
bool EffectsChain::StateHandler::alreadyPlays (const juce::XmlElement& element)
{
    if (! element.hasTagName (chainTag))
        return false;

    // holdsState below compares the nodes' trees, so pending host values must have reached them,
    // or an old value could pass for the one that plays.
    deliverHostValues();

    const juce::XmlElement* input = nullptr;
    const juce::XmlElement* output = nullptr;
    int index = 0;

    for (auto* child : element.getChildWithTagNameIterator ("effect"))
    {
        const auto uid = child->getStringAttribute ("uid");
        if (uid == InputProcessor::uid || uid == OutputProcessor::uid)
        {
            // A reference to the chosen pointer, so the assignment below sets input or output
            // itself and a second element for the same node is noticed.
            auto& fixed = uid == InputProcessor::uid ? input : output;
            if (fixed != nullptr)
                return false; // restored twice over: not worth following
            fixed = child;
            continue;
        }

        // A skipped element, a fresh instance number or a node built from defaults: not followed.
        if (index >= chain.effects.size())
            return false;
        auto& node = *chain.effects.getUnchecked (index++);
        // The cheap tests on uid and instance number come first, as holdsState writes out the
        // node's whole state. Effects are matched by position, so the same effects in another
        // order count as a change.
        if (uid != node.getUid() || node.getInstanceNumber() < 0 || child->getIntAttribute ("inst", -1) != node.getInstanceNumber()
            || ! holdsState (*child, node) || ! holdsConnections (*child, node))
            return false;
    }

    // Catches a chain longer than the element: two saved effects against three playing leave index
    // at 2. The opposite case has already returned inside the loop.
    if (index != chain.effects.size())
        return false;

    // A preset load leaves the fixed nodes' values alone: their places and the input's wiring
    // (none without its element) are what it restores.
    const auto unwired = [] (const EffectBase& node)
    {
        for (int port = 0; port < node.getNumOutputPorts(); ++port)
            if (! node.getConnections (port).isEmpty())
                return false;
        return true;
    };
    // Without an input element a restore would make no links from the input node, so the graph
    // matches only if it has none now. A missing output element asks for nothing.
    if (input != nullptr ? ! (holdsPosition (*input, chain.inputNode) && holdsConnections (*input, chain.inputNode))
                         : ! unwired (chain.inputNode))
        return false;
    return output == nullptr || holdsPosition (*output, chain.outputNode);
}

bool EffectsChain::StateHandler::holdsState (const juce::XmlElement& element, EffectBase& node) const
{
    auto* state = element.getFirstChildElement();
    // Without a state of the node's own type nothing shows that a restored node would have the
    // present values, so the answer is no.
    if (state == nullptr || ! state->hasTagName (node.getParameters().state.getType()))
        return false;

    if (state->getIntAttribute ("forwarding_params_slot_index", -1) != node.getForwardingSlotIndex()
        || ! holdsPosition (element, node))
        return false;

    const auto withoutPlace = [] (juce::XmlElement& e)
    {
        for (auto* name : { "x_pos", "y_pos", "forwarding_params_slot_index" })
            e.removeAttribute (name);
    };
    // A copy, since the attributes removed next must stay in the caller's element. Place and slot
    // have been compared above by their own rules; as raw attributes, a differently rounded place
    // or a missing slot would count as a change.
    juce::XmlElement stored (*state);
    auto current = node.getStateXml();
    withoutPlace (stored);
    withoutPlace (*current);
    // Here attribute order is ignored, unlike in createNode, because this compares values and not
    // two copies of one element.
    return current->isEquivalentTo (&stored, true);
}

bool EffectsChain::StateHandler::holdsPosition (const juce::XmlElement& element, const EffectBase& node)
{
    auto* state = element.getFirstChildElement();
    if (state == nullptr || ! state->hasTagName (const_cast<EffectBase&> (node).getParameters().state.getType()))
        return true; // the restore leaves the place alone

    // As the graph writes them: a state written from the graph holds its places rounded, and
    // taking them back would change nothing that is written or heard.
    const auto written = [] (double value) { return juce::String ((float) value); };
    // A stored 0.1 and a float 0.1 differ when compared as doubles (0.1 against 0.100000001...),
    // but both are written as the same text and so count as one place.
    return written (state->getDoubleAttribute ("x_pos", 0.0)) == written (node.getPosition().x)
        && written (state->getDoubleAttribute ("y_pos", 0.0)) == written (node.getPosition().y);
}

bool EffectsChain::StateHandler::holdsConnections (const juce::XmlElement& element, const EffectBase& node) const
{
    const auto stored = readPorts (element, node);
    for (int port = 0; port < node.getNumOutputPorts(); ++port)
    {
        const auto& connections = node.getConnections (port);
        const auto& wanted = stored[(size_t) port];
        if ((size_t) connections.size() != wanted.size())
            return false;

        // Compared in order: the same links stored in another order count as a change and lead to
        // a rebuild.
        for (int k = 0; k < connections.size(); ++k)
        {
            const auto& c = connections.getReference (k);
            const auto target = c.target == &chain.outputNode ? -1 : chain.effects.indexOf (c.target);
            // A target that is neither the output node nor among the effects also gets -1 from
            // indexOf, so it is refused separately before it can match a stored link to the
            // output.
            if ((c.target != &chain.outputNode && target < 0) || wanted[(size_t) k] != std::make_pair (target, c.targetPort))
                return false;
        }
    }
    return true;
}

//==============================================================================
bool EffectsChain::StateHandler::setState (juce::UndoManager* undoManagerToUse, const juce::XmlElement* element,
                                           const cmn::VersionNumber& version, bool synchronous,
                                           std::shared_ptr<RestoreWaiter> waiter)
{
    if (element == nullptr)
        return false;

    // Runs on the calling thread, whichever that is, inside the current transaction and with only
    // the places of the fixed nodes.
    if (synchronous)
        return restore (undoManagerToUse, *element, version, true);

    // The waiter is released when the restore has run, or when it is dropped unrun (the chain
    // went first): either way the restore's action goes.
    struct Release
    {
        std::shared_ptr<RestoreWaiter> waiter;
        Release (std::shared_ptr<RestoreWaiter> w) : waiter (std::move (w)) {}
        // Moving empties the source's waiter, so of all the objects the lambda passes through only
        // the last one signals. Declaring this also removes the copy constructor, which makes the
        // lambda move-only.
        Release (Release&&) noexcept = default;
        ~Release() { if (waiter != nullptr) waiter->signal(); }
    };

    // The element is copied because a posted restore may run after the caller's has gone.
    auto pending = [this, undoManagerToUse, version, state = std::make_shared<juce::XmlElement> (*element),
                    release = Release (std::move (waiter))]
    {
        return restore (undoManagerToUse, *state, version, false);
    };

    // On the message thread the result is that of the restore itself. From another thread, true
    // says only that the restore was posted, and its own result is dropped.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return pending();

    if (! chain.deferred.post ([pending = std::move (pending)] { pending(); }))
    {
        juce::Logger::writeToLog ("Unable to post the effects chain restore to the message thread!");
        return false;
    }
    return true;
}
} // namespace zbd
