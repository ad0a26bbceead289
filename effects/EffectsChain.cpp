#include "effects/EffectsChain.h"
#include "effects/AddOrRemoveConnection.h"
#include "effects/EffectsChainStateHandler.h"
#include "effects/StowedNode.h"
#include "effects/EffectRegistry.h"
#include "core/ForwardingParametersManager.h"
#include "core/PresetManager.h"
#include <functional>
#include <map>
#include <utility>

namespace zbd
{
EffectsChain::EffectsChain (juce::AudioProcessorValueTreeState& mainTree,
                            std::unique_ptr<kvb::PresetManager>& presetManagerSlot,
                            LatencyCallback latencyCallback,
                            ChainEditCallbacks* editRecord,
                            std::unique_ptr<kvb::ForwardingParametersManager>* forwardingManagerSlot)
    : stage (mainTree, std::move (latencyCallback)),
      undoManager (mainTree.undoManager),
      inputNode (mainTree.undoManager),
      outputNode (mainTree.undoManager),
      presetManager (presetManagerSlot),
      editCallbacks (editRecord),
      forwardingManager (forwardingManagerSlot)
{
    if (editCallbacks != nullptr)
        editCallbacks->connectTo (*this);
    stateHandler = std::make_unique<StateHandler> (*this);
    effects.ensureStorageAllocated (100);
    inputNode.tempo = &tempo;
    outputNode.tempo = &tempo;
    inputNode.nodeId = 1;
    outputNode.nodeId = 2;
}

EffectsChain::~EffectsChain()
{
    cancelPendingWork();
    for (auto* node : effects)
        listenTo (*node, false);
}

void EffectsChain::cancelPendingWork()
{
    deferred.cancel();
    stage.cancelLatencyReports();
    rests.cancelRefresh();
}

bool EffectsChain::contains (const EffectBase* node) const noexcept
{
    return node == &inputNode || node == &outputNode || effects.contains (node);
}

EffectBase* EffectsChain::findNode (juce::uint32 id) const noexcept
{
    if (id == 0)
        return nullptr;
    if (id == inputNode.nodeId)
        return const_cast<InputProcessor*> (&inputNode);
    if (id == outputNode.nodeId)
        return const_cast<OutputProcessor*> (&outputNode);
    for (auto* node : effects)
        if (node->nodeId == id)
            return node;
    return nullptr;
}

std::unique_ptr<StowedNode> EffectsChain::stow (std::unique_ptr<EffectBase>& node)
{
    auto* type = node != nullptr ? EffectRegistry::getInstance().find (node->getUid()) : nullptr;
    if (type == nullptr || ! type->makes || ! type->makes (*node))
        return nullptr;
    return std::make_unique<StowedNode> (std::move (node), stowedStates);
}

std::unique_ptr<EffectBase> EffectsChain::rebuild (const StowedNode& stowed)
{
    noteNodeReadied();
    return stowed.rebuild (getNodeUndoManager());
}

//==============================================================================
void EffectsChain::prepare (double newSampleRate, int newBlockSize)
{
    // The message thread prepares new nodes for the set-up meanwhile: it waits for this one.
    const std::lock_guard<std::mutex> setUp (setUpLock);
    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, newBlockSize);

    const auto maxFactor = stage.getMaxOversamplingFactor();
    workBuffer.setSize (2, maxFactor * blockSize);
    bypassCopy.setSize (2, blockSize);
    bypassAtOldLatency.setSize (2, blockSize);
    bypassDelay.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    stage.prepare (sampleRate, blockSize);
    fade.prepare (sampleRate);
    pedal.prepare (sampleRate, ! stage.isBypassed());
    latencyFade.prepare (sampleRate);
    bypassLatency = stage.getLatencySamples();
    lastOutputSilent = true;
    timing.prepare (sampleRate, blockSize);

    oversampledMidi.clear();
    oversampledMidi.ensureSize (256);

    const std::lock_guard<std::mutex> kept (rests.getLock());
    rests.setUp (sampleRate, blockSize);
    const kvb::SpinLock::ScopedLock sl (graphLock);
    prepareForSetUp (inputNode);
    prepareForSetUp (outputNode);
    rests.keep (inputNode);
    rests.keep (outputNode);
    for (int i = effects.size(); --i >= 0;)
    {
        prepareForSetUp (*effects.getUnchecked (i));
        rests.keep (*effects.getUnchecked (i));
    }
    startAtBlockValues.store (true);
}

int EffectsChain::currentFactor() const noexcept
{
    return stage.isPrepared() ? stage.getOversamplingFactor() : 1;
}

EffectBase::PreparedFor EffectsChain::prepareNodeForAllFactors (EffectBase& node)
{
    const std::lock_guard<std::mutex> setUp (setUpLock);
    return prepareForSetUp (node);
}

EffectBase::PreparedFor EffectsChain::prepareForSetUp (EffectBase& node)
{
    // Sized once for the largest factor, so putting the node back at rest on the audio thread
    // after a factor change keeps the storage.
    const EffectBase::PreparedFor setUp { sampleRate, blockSize, stage.getMaxOversamplingFactor(), currentFactor() };
    node.prepareNode (setUp.sampleRate * setUp.maxFactor, setUp.blockSize * setUp.maxFactor);
    if (setUp.factor != setUp.maxFactor)
        node.prepareNode (setUp.sampleRate * setUp.factor, setUp.blockSize * setUp.factor);
    return setUp;
}

void EffectsChain::restEffects()
{
    rests.putBackAtRest (currentFactor(), sampleRate, blockSize);
}

void EffectsChain::switchOversampler()
{
    const auto factor = stage.getOversamplingFactor();
    if (stage.switchOversampler() && stage.getOversamplingFactor() != factor)
        restEffects();
}

int EffectsChain::updateFade (juce::uint32 generation, int available)
{
    const auto quietWanted = quietRequests.load() > 0;
    const auto switchWanted = stage.isOversamplerChangePending();
    // While the bypass goes over from one latency to another, the next switch waits for it.
    const auto canSwitch = latencyFade.isFull();

    if (! fade.isSilent())
    {
        // After a silent block there is nothing to cut: the switch need not wait for a fade.
        if (switchWanted && ! quietWanted && lastOutputSilent)
        {
            if (! canSwitch)
                return juce::jmin (available, juce::jmax (1, latencyFade.getSamplesToTarget()));
            switchOversampler();
            return available;
        }

        if (switchWanted)
        {
            // The old oversampler and nodes play on while the sound fades out; the switch, which
            // restarts them, is made where the fade ends, and the block goes on after it.
            fade.fadeOut();
            return juce::jmin (available, juce::jmax (1, fade.getSamplesToTarget()));
        }

        if (quietWanted)
        {
            // Whoever waits for the silence hears of it once this block is done: the sound may as
            // well play on and fade out at the block's end.
            if (fade.isFull() && available > fade.getRampSamples())
                return available - fade.getRampSamples();
            fade.fadeOut();
            return available;
        }

        fade.fadeIn(); // what the fade went out for is no longer wanted
        return available;
    }

    if (switchWanted)
    {
        if (! canSwitch)
            return juce::jmin (available, juce::jmax (1, latencyFade.getSamplesToTarget()));
        switchOversampler();
    }

    if (quietWanted)
        silentGeneration.store (generation);
    else
        fade.fadeIn();
    return available;
}

//==============================================================================
EffectsChain::ScopedQuiet::ScopedQuiet (EffectsChain& chainToQuieten, bool waitNow) : chain (chainToQuieten)
{
    if (chain.quietRequests.fetch_add (1) == 0)
        chain.quietGeneration.fetch_add (1);
    if (waitNow)
        chain.waitUntilQuiet();
}

EffectsChain::ScopedQuiet::~ScopedQuiet()
{
    if (chain.quietRequests.fetch_sub (1) == 1)
        chain.rests.requestRefresh();
}

void EffectsChain::waitUntilQuiet() const
{
    // A thread that runs blocks would wait for itself, and an audio thread never waits.
    if (timing.isBlockThread())
        return;

    // Some hosts hold their blocks across a state call: once the next block is overdue none
    // comes until the call returns, and nothing plays that a change could cut.
    const auto generation = quietGeneration.load();
    timing.waitUntil ([this, generation] { return (juce::int32) (silentGeneration.load() - generation) >= 0; });
}

void EffectsChain::reset() noexcept
{
    stage.reset();
    workBuffer.clear();
    bypassDelay.reset();
    latencyFade.jumpTo (true);
}

//==============================================================================
void EffectsChain::process (juce::AudioBuffer<float>& host, juce::MidiBuffer& midi, const InputCallback& inputCallback, bool hostBypass)
{
    const HostBlockTiming::ScopedBlockMark inBlock (timing);
    timing.noteBlockStart (host.getNumSamples(), quietGeneration.load());

    // An empty block has nothing to run; the oversamplers and blocks assert on one.
    if (host.getNumSamples() == 0)
        return;

    if (! graphLock.tryLock())
    {
        // Faded out for a change: a block that cannot run stays silent.
        if (fade.isSilent())
            host.clear();
        return;
    }

    if (stage.isPrepared())
    {
        // A value the host gave after the prepare (with this block, or to its controller on the
        // message thread in between) must not be ramped to from the one the prepare found: a
        // render would then depend on when the message thread ran, and on what played before.
        if (startAtBlockValues.exchange (false))
        {
            stage.jumpToParameters();
            inputNode.jumpToParameters();
            outputNode.jumpToParameters();
            for (auto* node : effects)
                node->jumpToParameters();
        }

        const auto total = host.getNumSamples();

        // A block longer than announced is taken in pieces the buffers were sized for, and a
        // piece is cut again where a fade for a switch ends, so the rest goes on after the switch.
        for (int start = 0; start < total;)
        {
            const auto generation = quietGeneration.load();
            const auto length = updateFade (generation, juce::jmin (blockSize, total - start));
            if (length == total)
            {
                processChunk (host, midi, inputCallback, hostBypass, generation);
            }
            else
            {
                juce::AudioBuffer<float> piece (host.getArrayOfWritePointers(), host.getNumChannels(), start, length);
                processChunk (piece, start == 0 ? midi : emptyMidi, inputCallback, hostBypass, generation);
            }
            start += length;
        }
    }

    graphLock.unlock();
}

bool EffectsChain::updateBypass (bool bypassWanted)
{
    if (bypassWanted)
    {
        pedal.fadeOut();
    }
    else
    {
        // The nodes did not run while bypassed: they still hold the sound the bypass cut off.
        // They start again from rest, as after a prepare, under the fade.
        if (pedal.isSilent())
            restEffects();
        pedal.fadeIn();
    }
    return pedal.isSilent();
}

void EffectsChain::processChunk (juce::AudioBuffer<float>& host, juce::MidiBuffer& midi, const InputCallback& inputCallback,
                                 bool hostBypass, juce::uint32 generation)
{
    const bool bypassed = updateBypass (hostBypass || stage.isBypassed());
    auto block = stage.processInput (host, inputCallback);

    delayForBypass (host, ! pedal.isFull());

    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();
    workBuffer.setSize (juce::jmax (1, numChannels), numSamples, false, false, true);
    for (int ch = 0; ch < numChannels; ++ch)
        workBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), numSamples);

    auto* nodeMidi = &midi;
    const auto factor = stage.getOversamplingFactor();
    if (! midi.isEmpty() && factor != 1)
    {
        oversampledMidi.clear();
        for (const auto meta : midi)
            oversampledMidi.addEvent (meta.data, meta.numBytes, meta.samplePosition * factor);
        nodeMidi = &oversampledMidi;
    }

    // Published only by this block's walk: no earlier result is read by mistake.
    outputNode.setOutputBuffer (0, nullptr);
    bool outputReached = false;

    if (bypassed)
    {
        processFrom (outputNode, workBuffer, outputReached);
    }
    else
    {
        for (auto* node : effects)
        {
            node->midiBuffer = nodeMidi;
            if (node->getCategory() != EffectCategory::modulation || ! node->incoming.empty())
                continue;

            bool feedsModulation = false;
            for (int port = 0; port < node->numOutputPorts && ! feedsModulation; ++port)
                feedsModulation = node->outputTypes[(size_t) port] == PortType::Modulation
                               && ! node->outputPorts[(size_t) port].isEmpty();
            if (feedsModulation)
                processFrom (*node, workBuffer, outputReached);
        }

        processFrom (inputNode, workBuffer, outputReached);

        for (auto* node : effects)
        {
            node->midiBuffer = nullptr;
            node->arrivalCount = 0;
        }
        outputNode.arrivalCount = 0;
    }

    auto* result = outputNode.getOutputBuffer (0);
    if (outputReached && result != nullptr)
    {
        stage.processOutput (*result, host);
    }
    else
    {
        if (! workBuffer.hasBeenCleared())
            workBuffer.clear();
        stage.processOutput (workBuffer, host);
    }

    // The fade takes the pedal's sound only: bypassed, the input plays on across a switch.
    fade.apply (host);
    lastOutputSilent = pedal.isSilent() || host.getMagnitude (0, host.getNumSamples()) == 0.0f;

    // Bypassed, the host hears its input exactly; across a switch, one sound gives way to the other.
    pedal.crossfade (host, bypassCopy);

    if (fade.isSilent() && quietRequests.load() > 0)
        silentGeneration.store (generation);
}

void EffectsChain::delayForBypass (const juce::AudioBuffer<float>& host, bool readDelayed) noexcept
{
    // Fed every block, so switching bypass on plays the input at the latency the host
    // compensates, without a gap; read only while bypassed or crossfading.
    const auto chans = juce::jmin (host.getNumChannels(), bypassCopy.getNumChannels());
    const auto n = juce::jmin (host.getNumSamples(), bypassCopy.getNumSamples());
    if (chans == 0 || n == 0)
        return;

    // A new latency while the input is heard: the input at the old one gives way to the input
    // at the new one by a crossfade, not by a jump.
    const auto latency = stage.getLatencySamples();
    if (latency != bypassLatency)
    {
        oldBypassLatency = bypassLatency;
        bypassLatency = latency;
        latencyFade.jumpTo (false);
        latencyFade.fadeIn();
    }
    if (! readDelayed)
        latencyFade.jumpTo (true);

    const auto input = juce::dsp::AudioBlock<const float> (host.getArrayOfReadPointers(), (size_t) chans, (size_t) n);
    bypassDelay.setDelay ((float) latency);
    if (! readDelayed)
    {
        bypassDelay.push (input);
        return;
    }

    juce::AudioBuffer<float> delayed (bypassCopy.getArrayOfWritePointers(), chans, n);
    bypassDelay.write (input);
    if (! latencyFade.isFull())
    {
        juce::AudioBuffer<float> atOldLatency (bypassAtOldLatency.getArrayOfWritePointers(), chans, n);
        bypassDelay.peek (juce::dsp::AudioBlock<float> (atOldLatency), oldBypassLatency);
        bypassDelay.read (juce::dsp::AudioBlock<float> (delayed));
        latencyFade.crossfade (delayed, atOldLatency);
        return;
    }
    bypassDelay.read (juce::dsp::AudioBlock<float> (delayed));
}

void EffectsChain::processFrom (EffectBase& node, juce::AudioBuffer<float>& buffer, bool& outputReached)
{
    if (&node == &outputNode)
    {
        node.processNode (buffer);
        outputReached = true;
        return;
    }

    if (node.numOutputPorts == 0)
    {
        node.processNode (buffer);
        return;
    }

    int total = 0;
    bool hasAudioOutput = false;
    for (int port = 0; port < node.numOutputPorts; ++port)
    {
        total += node.outputPorts[(size_t) port].size();
        hasAudioOutput = hasAudioOutput || node.outputTypes[(size_t) port] == PortType::Audio;
    }

    if (total == 0 && hasAudioOutput)
        return; // a dead end does not run

    node.processNode (buffer);

    auto remaining = total;
    for (int port = 0; port < node.numOutputPorts; ++port)
    {
        auto* published = node.outputBuffers[(size_t) port];
        auto& portBuffer = published != nullptr ? *published : buffer;
        const auto& connections = node.outputPorts[(size_t) port];

        for (int i = connections.size(); --i >= 0;)
        {
            const auto& c = connections.getReference (i);
            auto& target = *c.target;

            if (target.numInputPorts == 1)
            {
                if (remaining == 1)
                {
                    processFrom (target, portBuffer, outputReached);
                }
                else
                {
                    auto& copy = target.inputBuffers[0];
                    copy.makeCopyOf (portBuffer, true);
                    processFrom (target, copy, outputReached);
                }
            }
            else
            {
                auto& in = target.inputBuffers[(size_t) c.targetPort];
                in.makeCopyOf (portBuffer, true);
                if (++target.arrivalCount >= (int) target.incoming.size())
                    processFrom (target, in, outputReached);
            }
            --remaining;
        }
    }
}

//==============================================================================
void EffectsChain::addEffect (std::unique_ptr<EffectBase> node)
{
    if (node == nullptr)
        return;

    if (node->nodeId == 0)
        node->nodeId = ++lastNodeId;

    if (node->instanceNumber < 0)
    {
        const auto uid = node->getUid();
        int number = 0;
        for (bool taken = true; taken; )
        {
            taken = false;
            for (auto* other : effects)
                if (other->instanceNumber == number && other->getUid() == uid)
                {
                    taken = true;
                    ++number;
                    break;
                }
        }
        node->instanceNumber = number;
    }

    node->tempo = &tempo;
    auto* raw = node.get();
    {
        // A node a restore built ahead is prepared already, unless the set-up changed since. A
        // host's prepare waits until the node is in, and then prepares it with the others.
        const std::lock_guard<std::mutex> setUp (setUpLock);
        auto prepared = std::exchange (node->preparedAhead, {});
        if (prepared.sampleRate != sampleRate || prepared.blockSize != blockSize
            || prepared.maxFactor != stage.getMaxOversamplingFactor() || prepared.factor <= 0)
        {
            noteNodeReadied();
            prepared = prepareForSetUp (*node);
        }

        // The message thread's refresh of the kept rest states walks the nodes under its lock.
        const std::lock_guard<std::mutex> kept (rests.getLock());
        const kvb::SpinLock::ScopedLock sl (graphLock);
        // The audio thread may have switched the oversampling meanwhile; it re-prepares only
        // the nodes it already holds.
        if (const auto factor = currentFactor(); factor != prepared.factor)
            raw->prepareNode (sampleRate * factor, blockSize * factor);
        effects.add (node.release());
    }

    listenTo (*raw, true);
    rests.requestRefresh(); // its rest states, kept on the message thread: a graph edit stays quick
    announce ([this, raw] { effectAdded (raw); });
}

void EffectsChain::removeEffect (EffectBase* node, std::unique_ptr<EffectBase>& ownerSlot)
{
    auto previousContent = std::move (ownerSlot); // destroyed outside the lock
    if (node == nullptr || ! effects.contains (node))
        return;

    // Recorded, so undoing the removal brings the connections back. An undo manager that is
    // itself undoing or redoing cannot record; what stays is dropped below.
    const bool canRecord = undoManager != nullptr && ! undoManager->isPerformingUndoRedo();
    if (canRecord)
        disconnectEffect (*this, *node, undoManager);

    // No connection may still lead into or out of a node that leaves the graph.
    for (int port = 0; port < node->numOutputPorts; ++port)
        while (! node->outputPorts[(size_t) port].isEmpty())
            removeConnection (node->outputPorts[(size_t) port].getLast());

    auto dropConnectionsInto = [this, node, canRecord] (EffectBase& source)
    {
        for (int port = 0; port < source.numOutputPorts; ++port)
            for (int i = source.outputPorts[(size_t) port].size(); --i >= 0;)
                if (const auto c = source.outputPorts[(size_t) port].getReference (i); c.target == node)
                    if (! (canRecord && undoManager->perform (new AddOrRemoveConnection (*this, c, true))))
                        removeConnection (c);
    };
    dropConnectionsInto (inputNode);
    for (auto* other : effects)
        if (other != node)
            dropConnectionsInto (*other);

    // The node lives on in ownerSlot's owner, which holds it at least as long as a change
    // that holds this back.
    announce ([this, node] { effectRemoved (node); });
    listenTo (*node, false);

    {
        const std::lock_guard<std::mutex> kept (rests.getLock());
        const kvb::SpinLock::ScopedLock sl (graphLock);
        node->instanceNumber = -1;
        node->tempo = nullptr;
        node->midiBuffer = nullptr;
        node->arrivalCount = 0;
        const auto index = effects.indexOf (node);
        ownerSlot.reset (effects.removeAndReturn (index));
    }

    // Out of the audio thread's reach, and held by the undo history from now on without its
    // storage, which goes once the sound is back (unless the node came back, or went, meanwhile):
    // its return prepares it again.
    announce ([this, held = juce::WeakReference<EffectBase> (node)]
    {
        if (auto* out = held.get(); out != nullptr && ! effects.contains (out))
            out->releaseNode();
    });
}

bool EffectsChain::disconnectEffect (EffectsChain& chain, EffectBase& node, juce::UndoManager* um)
{
    bool allRemoved = true;
    for (int port = 0; port < node.numOutputPorts; ++port)
    {
        // Each connection is visited once, so a declined removal cannot make this spin.
        const auto connections = node.outputPorts[(size_t) port];
        for (int i = connections.size(); --i >= 0;)
        {
            auto action = std::make_unique<AddOrRemoveConnection> (chain, connections.getReference (i), true);
            bool removed = false;
            if (um == nullptr)
                removed = action->perform();
            else if (! um->isPerformingUndoRedo()) // it would refuse, and assert
                removed = um->perform (action.release());
            allRemoved = allRemoved && removed;
        }
    }
    return allRemoved;
}

bool EffectsChain::canConnect (const ConnectionInfo& c) const
{
    return refusalReason (c) == nullptr;
}

const char* EffectsChain::refusalReason (const ConnectionInfo& c) const
{
    if (c.source == nullptr || c.target == nullptr || ! contains (c.source) || ! contains (c.target)
        || ! juce::isPositiveAndBelow (c.sourcePort, c.source->numOutputPorts)
        || ! juce::isPositiveAndBelow (c.targetPort, c.target->numInputPorts))
        return "Refused an invalid connection: ";

    if (c.source == c.target || reaches (*c.target, *c.source))
        return "Refused a connection that would close a cycle: ";

    if (mostRunsPerBlockWith (c) > maxRunsPerBlock)
        return "Refused a connection that would run a node too often in one block: ";

    return nullptr;
}

int EffectsChain::mostRunsPerBlockWith (const ConnectionInfo& extra) const
{
    // A node with one input port runs once per arriving delivery, so parallel paths multiply
    // its runs: a few stacked diamonds would make one block take forever.
    std::map<const EffectBase*, std::vector<const EffectBase*>> sourcesOf;
    const auto collect = [&sourcesOf] (const EffectBase& node)
    {
        for (auto& port : node.outputPorts)
            for (auto& connection : port)
                sourcesOf[connection.target].push_back (&node);
    };
    collect (inputNode);
    for (auto* node : effects)
        collect (*node);
    sourcesOf[extra.target].push_back (extra.source);

    std::map<const EffectBase*, int> runs;
    std::function<int (const EffectBase*)> runsOf = [&] (const EffectBase* node) -> int
    {
        if (auto known = runs.find (node); known != runs.end())
            return known->second;

        int total = node == &inputNode || node->getCategory() == EffectCategory::modulation ? 1 : 0;
        if (auto sources = sourcesOf.find (node); sources != sourcesOf.end())
            for (auto* source : sources->second)
                total = juce::jmin (maxRunsPerBlock + 1, total + runsOf (source));
        if (node->numInputPorts > 1)
            total = juce::jmin (1, total);
        return runs[node] = total;
    };

    int most = 0;
    for (auto& entry : sourcesOf)
        most = juce::jmax (most, runsOf (entry.first));
    return most;
}

bool EffectsChain::reaches (const EffectBase& from, const EffectBase& to) const
{
    juce::Array<const EffectBase*> pending { &from }, visited;
    while (! pending.isEmpty())
    {
        auto* node = pending.removeAndReturn (pending.size() - 1);
        if (node == &to)
            return true;
        if (visited.contains (node))
            continue;
        visited.add (node);

        for (auto& port : node->outputPorts)
            for (auto& c : port)
                pending.add (c.target);
    }
    return false;
}

bool EffectsChain::addConnection (const ConnectionInfo& c)
{
    if (auto* reason = refusalReason (c))
    {
        const auto describe = [this] (const EffectBase* n)
        {
            if (n == &inputNode) return juce::String ("input");
            if (n == &outputNode) return juce::String ("output");
            const auto index = effects.indexOf (n);
            return index >= 0 ? "node " + juce::String (index) : juce::String ("a node outside the graph");
        };
        juce::Logger::writeToLog (reason + describe (c.source) + " port " + juce::String (c.sourcePort) + " -> "
                                  + describe (c.target) + " port " + juce::String (c.targetPort));
        return false;
    }

    {
        const kvb::SpinLock::ScopedLock sl (graphLock);
        c.source->addOutputConnection (c);
    }
    announce ([this, c] { connectionAdded (c); });
    return true;
}

bool EffectsChain::removeConnection (const ConnectionInfo& c)
{
    // An undo history can outlive the nodes it names: a source outside the graph may be freed.
    if (! contains (c.source) || ! juce::isPositiveAndBelow (c.sourcePort, c.source->numOutputPorts))
        return false;

    bool exists = false;
    for (auto& existing : c.source->outputPorts[(size_t) c.sourcePort])
        exists = exists || (existing.target == c.target && existing.targetPort == c.targetPort);
    if (! exists)
        return false;

    const auto removed = c; // c may refer into the array that changes below
    {
        const kvb::SpinLock::ScopedLock sl (graphLock);
        removed.source->removeOutputConnection (removed);
    }
    announce ([this, removed] { connectionRemoved (removed); });
    return true;
}

//==============================================================================
void EffectsChain::listenTo (EffectBase& node, bool shouldListen)
{
    auto& tree = node.getParameters();
    for (auto* p : node.getParameters().processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            if (shouldListen)
                tree.addParameterListener (ranged->paramID, this);
            else
                tree.removeParameterListener (ranged->paramID, this);
        }
}

void EffectsChain::parameterChanged (const juce::String&, float)
{
    if (FlaggedAsyncUpdater::isMessageThread())
        markPresetDirty();
    else
        dirtyPending.store (true);
    // From the audio thread under automation too: flags, no queue.
    deferred.request();
    rests.requestRefresh();
}

void EffectsChain::announce (std::function<void()> emit)
{
    if (openChange != nullptr)
        openChange->waiting.push_back (std::move (emit));
    else
        emit();
}

void EffectsChain::announceUnboundControls()
{
    if (auto* forwarding = getForwardingManager())
        forwarding->sendPendingUnboundNotices();
}

void EffectsChain::announceWaiting()
{
    std::vector<QuietChange*> open;
    for (auto* change = openChange; change != nullptr; change = change->outer)
        open.insert (open.begin(), change);
    for (auto* change : open)
    {
        auto waiting = std::move (change->waiting);
        change->waiting.clear();
        for (auto& emit : waiting)
            emit();
    }
}

bool EffectsChain::isHeldSilent() const noexcept
{
    return quietRequests.load() > 0 && (juce::int32) (silentGeneration.load() - quietGeneration.load()) >= 0;
}

void EffectsChain::noteNodeReadied() noexcept
{
    if (isHeldSilent())
        ++readiedWhileSilent;
}

void EffectsChain::markPresetDirty()
{
    if (presetManager != nullptr)
        presetManager->markDirty();
}

bool EffectsChain::isPresetDirty() const noexcept
{
    return presetManager == nullptr || presetManager->isDirty();
}

void EffectsChain::setPresetDirty (bool isDirty)
{
    if (presetManager != nullptr)
        presetManager->setDirty (isDirty);
}

kvb::ForwardingParametersManager* EffectsChain::getForwardingManager() const noexcept
{
    return forwardingManager != nullptr ? forwardingManager->get() : nullptr;
}

juce::UndoManager* EffectsChain::getNodeUndoManager() const noexcept
{
    return editCallbacks != nullptr && editCallbacks->undoManager != nullptr ? editCallbacks->undoManager : undoManager;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> EffectsChain::createStateXml (bool presetForm)
{
    return stateHandler->createStateXml (presetForm);
}

bool EffectsChain::isValidState (const juce::XmlElement* element)
{
    return StateHandler::isValidState (element);
}

bool EffectsChain::restoreState (juce::UndoManager* um, const juce::XmlElement& element,
                                 cmn::VersionNumber version, bool keepTransaction)
{
    return stateHandler->restore (um, element, version, keepTransaction);
}

void EffectsChain::prepareRestoreAhead (const juce::XmlElement& element, cmn::VersionNumber version)
{
    stateHandler->prepareAhead (element, version);
}

void EffectsChain::dropPreparedAhead()
{
    stateHandler->dropPreparedAhead();
}

bool EffectsChain::alreadyPlays (const juce::XmlElement& element)
{
    return stateHandler->alreadyPlays (element);
}

bool EffectsChain::setState (juce::UndoManager* um, const juce::XmlElement* element, cmn::VersionNumber version,
                             bool synchronous, juce::Component*, std::shared_ptr<RestoreWaiter> waiter)
{
    return stateHandler->setState (um, element, version, synchronous, std::move (waiter));
}
} // namespace zbd
