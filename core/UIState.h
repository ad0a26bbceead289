#pragma once

#include "effects/JuceProcWrapper.h"

namespace kvb
{
/** A processor that does nothing; it only carries a value tree state that has no
    parameters. */
class DummyProcessor : public zbd::JuceProcWrapper
{
public:
    DummyProcessor() : zbd::JuceProcWrapper ({}) {}
};

namespace detail
{
    struct DummyProcessorHolder
    {
        DummyProcessor dummyProcessor;
    };
} // namespace detail

/** A value tree with the framework's locked copy and replace, but no parameters and no
    undo: named values that are not host parameters. */
class NonParamsValueTreeState : private detail::DummyProcessorHolder
{
public:
    explicit NonParamsValueTreeState (const juce::Identifier& type)
        : tree (dummyProcessor, nullptr, type, {})
    {
    }

    /** A copy of the tree, made under the framework's lock. */
    juce::ValueTree copyState() { return tree.copyState(); }

    /** Replaces the tree under the framework's lock. */
    void replaceState (const juce::ValueTree& newState) { tree.replaceState (newState); }

    /** Held by everything that reads, writes, copies or replaces the tree: host threads
        save and restore it while the message thread reads and writes single values. */
    juce::CriticalSection lock;

private:
    // Held, not inherited: the framework's tree starts its timer in its constructor, and a
    // class derived from it would rewrite the object's type after that, while a host
    // constructing the processor on its own thread lets the plug-in's message thread call
    // that timer.
    juce::AudioProcessorValueTreeState tree;

public:
    /** The tree itself. */
    juce::ValueTree& state { tree.state };
};

/** Typed reads of the "ui_state" tree: view mode, view scale, window size and the
    editor's own keys. The tree belongs to its owner. */
class UIState : public juce::ComponentListener
{
public:
    /** Makes an empty "ui_state" tree the owner's state when it has none yet. */
    UIState (NonParamsValueTreeState& owner, int defaultWidth, int defaultHeight);

    int getInt (const juce::Identifier& key, int defaultValue) const;
    float getDouble (const juce::Identifier& key, float defaultValue) const;
    bool getBool (const juce::Identifier& key, bool defaultValue) const;

    /** Sets a value; the tree's listeners hear of it only when it changed. */
    void setValue (const juce::Identifier& key, const juce::var& value);

    int getDefaultWidth() const noexcept { return defaultWidth; }
    int getDefaultHeight() const noexcept { return defaultHeight; }

private:
    /** A copy of the value, void when absent. */
    juce::var find (const juce::Identifier& key) const;

    NonParamsValueTreeState& owner;
    const int defaultWidth, defaultHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UIState)
};
} // namespace kvb
