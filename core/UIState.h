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
class NonParamsValueTreeState : private detail::DummyProcessorHolder,
                                public juce::AudioProcessorValueTreeState
{
public:
    explicit NonParamsValueTreeState (const juce::Identifier& type)
        : juce::AudioProcessorValueTreeState (dummyProcessor, nullptr, type, {})
    {
    }

    /** Held by everything that reads, writes, copies or replaces the tree: host threads
        save and restore it while the message thread reads and writes single values. */
    juce::CriticalSection lock;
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
