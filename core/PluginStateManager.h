#pragma once

#include "core/PresetManager.h"
#include "core/UIState.h"
#include "core/VersionNumber.h"
#include "effects/IChainState.h"

namespace cmn
{
/** Builds and restores the plug-in state document "state" (UI state, main parameters,
    effect chain, current preset) and owns the UI state. */
class PluginStateManager
{
public:
    PluginStateManager (juce::AudioProcessorValueTreeState& mainTree, zbd::IChainState& graph,
                        kvb::PresetManager& presetManager);
    ~PluginStateManager();

    /** A new "state" element; the caller owns it. Any thread: off the message thread it is
        built under the message-thread lock, between two of that thread's messages, so a
        preset load, a restore or an undo is in it whole or not at all. The audio thread is
        never held up. */
    std::unique_ptr<juce::XmlElement> createStateXml();

    /** Appends the state blob of the current state. */
    void getStateInformation (juce::MemoryBlock& destination);

    /** Restores from a blob or plain XML text; data that does not parse changes nothing.
        True when parameters, preset and graph were restored. */
    bool setStateInformation (const void* data, int sizeInBytes);

    /** Replaces the UI tree from the state's "ui_state" child, when it has one. */
    void restoreUIState (const juce::XmlElement& state);

    /** Builds the nodes that restoring the state's graph will add, ahead of the restore,
        which waits for the sound to fade out. */
    void prepareRestoreAhead (const juce::XmlElement& state);

    /** Restores preset state, parameters, graph and the preset's flag in one take of the
        message-thread lock: the preset is made current, and the state's graph (which replaces
        the preset's) is swapped in with nodes built before the sound fades out; false
        when the document lacks "Parameters" or "effect_chain" (nothing changed then) or the
        graph restore failed. */
    bool restoreStateXml (const juce::XmlElement& state);

    /** Sets a UI value; listeners hear of it only when it changed. */
    void setUIStateValue (const juce::Identifier& key, const juce::var& value);

    kvb::UIState& getUIState() noexcept { return *uiState; }
    kvb::NonParamsValueTreeState& getUITree() noexcept { return uiTree; }

    /** The element's "state_version", 1.0.0 when it has none. */
    static VersionNumber readStateVersion (const juce::XmlElement& element);

    /** Sets the element's "state_version" to the version this code writes. */
    static void stampStateVersion (juce::XmlElement& element);

private:
    juce::AudioProcessorValueTreeState& mainTree;
    kvb::NonParamsValueTreeState uiTree { "ui_state" };
    zbd::IChainState& graph;
    kvb::PresetManager& presetManager;
    std::unique_ptr<kvb::UIState> uiState;
    const int wrapperType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStateManager)
};
} // namespace cmn
