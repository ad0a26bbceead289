#pragma once

#include "effects/AddOrRemoveEffect.h"
#include "effects/EffectsChain.h"
#include "effects/JuceProcWrapper.h"
#include "core/PresetManager.h"

namespace kztest
{
/** A processor holding only the main parameter tree, as the product processor builds it. */
struct MainTree : zbd::JuceProcWrapper
{
    MainTree() : JuceProcWrapper ("host") {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        zbd::ChainIOStage::createParameters (layout);
        return layout;
    }

    /** Sets a parameter by its normalised value. */
    void set (const juce::String& id, float normalised) { tree.getParameter (id)->setValueNotifyingHost (normalised); }
    /** Sets a choice or switch parameter by its index. */
    void setIndex (const juce::String& id, int index)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 ((float) index));
    }

    juce::UndoManager undo;
    juce::AudioProcessorValueTreeState tree { *this, &undo, "Parameters", makeLayout() };
};

/** A chain on its own main tree, prepared at 48 kHz, recording the latencies it reports. */
struct ChainFixture
{
    explicit ChainFixture (int blockSize = 64, double rate = 48000.0)
    {
        chain.prepare (rate, blockSize);
    }

    zbd::EffectBase* add (std::unique_ptr<zbd::EffectBase> node)
    {
        auto* raw = node.get();
        chain.addEffect (std::move (node));
        return raw;
    }

    bool connect (zbd::EffectBase* from, zbd::EffectBase* to, int toPort = 0, int fromPort = 0)
    {
        return chain.addConnection ({ from, fromPort, to, toPort });
    }

    /** Adds a node as an undoable edit of its own, as the editor does, so the graph's signals fire. */
    template <typename Node>
    Node* addAsEdit (std::unique_ptr<Node> node)
    {
        auto* raw = node.get();
        main.undo.beginNewTransaction();
        main.undo.perform (new zbd::AddOrRemoveEffect (chain, std::move (node)));
        return raw;
    }

    /** Removes a node as an undoable edit of its own. */
    void removeAsEdit (zbd::EffectBase* node)
    {
        main.undo.beginNewTransaction();
        main.undo.perform (new zbd::AddOrRemoveEffect (chain, node));
    }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        chain.process (b, midi);
    }

    MainTree main;
    std::unique_ptr<kvb::PresetManager> presets;
    juce::Array<int> latencies;
    zbd::EffectsChain chain { main.tree, presets, [this] (int l) { latencies.add (l); } };
};
} // namespace kztest
