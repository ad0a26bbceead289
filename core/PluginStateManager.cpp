#include "core/PluginStateManager.h"
#include "core/ParamUtils.h"
#include "core/StateBlob.h"
#include "core/XmlValueTree.h"

namespace cmn
{
static bool locksMessageThread (int wrapperType)
{
    return wrapperType != juce::AudioProcessor::wrapperType_AAX;
}

PluginStateManager::PluginStateManager (juce::AudioProcessorValueTreeState& tree, zbd::IChainState& g,
                                        kvb::PresetManager& pm)
    : mainTree (tree),
      graph (g),
      presetManager (pm),
      uiState (std::make_unique<kvb::UIState> (uiTree, 1024, 800)),
      wrapperType (tree.processor.wrapperType)
{
}

PluginStateManager::~PluginStateManager() = default;

std::unique_ptr<juce::XmlElement> PluginStateManager::createStateXml()
{
    // The message thread edits the graph and frees its nodes, switches presets and undoes.
    std::unique_ptr<juce::MessageManagerLock> mml;
    if (locksMessageThread (wrapperType))
        mml = std::make_unique<juce::MessageManagerLock>();

    auto root = std::make_unique<juce::XmlElement> ("state");

    {
        const juce::ScopedLock sl (uiTree.lock);
        if (auto ui = uiTree.copyState().createXml())
            root->addChildElement (ui.release());
    }

    if (auto params = mainTree.copyState().createXml())
        root->addChildElement (params.release());

    if (auto chain = graph.createStateXml (false))
        root->addChildElement (chain.release());

    if (auto presetState = presetManager.createPresetStateXml())
        root->addChildElement (presetState.release());

    stampStateVersion (*root);
    return root;
}

void PluginStateManager::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto state = createStateXml())
        kvb::writeStateBlob (*state, destination);
}

bool PluginStateManager::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    const juce::MemoryBlock copy (data, static_cast<size_t> (sizeInBytes));
    const auto element = kvb::parseStateXml (kvb::readStateText (copy.getData(), copy.getSize()));
    if (element == nullptr)
        return false;

    restoreUIState (*element);
    return restoreStateXml (*element);
}

void PluginStateManager::prepareRestoreAhead (const juce::XmlElement& state)
{
    // A restore of what already plays builds nothing.
    if (auto* chainState = state.getChildByName ("effect_chain"); chainState != nullptr && ! graph.alreadyPlays (*chainState))
        graph.prepareRestoreAhead (*chainState, readStateVersion (state));
}

void PluginStateManager::restoreUIState (const juce::XmlElement& state)
{
    if (auto* ui = state.getChildByName ("ui_state"))
    {
        const juce::ScopedLock sl (uiTree.lock);
        uiTree.replaceState (kvb::valueTreeFromXml (*ui));
    }
}

bool PluginStateManager::restoreStateXml (const juce::XmlElement& state)
{
    auto* params = state.getChildByName (mainTree.state.getType());
    auto* chainState = state.getChildByName ("effect_chain");
    if (params == nullptr || chainState == nullptr)
        return false;

    // One take of the lock for preset, graph and flag: a user's step cannot land between them.
    std::unique_ptr<juce::MessageManagerLock> mml;
    if (locksMessageThread (wrapperType))
        mml = std::make_unique<juce::MessageManagerLock>();

    // The nodes the restore adds are built while the old sound plays on; the fade starts once
    // they are ready, so only the swap falls between two blocks. Whoever hears of the change
    // hears of it once the sound is back.
    prepareRestoreAhead (state);
    // Replacing the parameters clears the undo history, whose actions own the nodes that earlier
    // changes took out: they go before the fade. Those this load takes out stay until the sound
    // is back, when the graph's signals that name them have been heard.
    if (mainTree.undoManager != nullptr)
        mainTree.undoManager->clearUndoHistory();
    // The state's own graph replaces the preset's, so the preset is only made current, which
    // changes nothing heard: before the fade, not in the silence (it also writes the log).
    presetManager.restorePresetState (state.getChildByName ("Preset_State"), false);
    const auto dirty = presetManager.isDirty();
    const auto parameters = kvb::ParamUtils::withoutNonFiniteValues (kvb::valueTreeFromXml (*params));
    bool restored = false;
    {
        const auto change = graph.beginQuietChange (nullptr, {});
        mainTree.replaceState (parameters);
        restored = graph.restoreState (mainTree.undoManager, *chainState, readStateVersion (state), false);
    }
    graph.dropPreparedAhead();

    if (! restored)
    {
        juce::Logger::writeToLog ("Restoring the effect chain failed");
        return false;
    }

    presetManager.setDirty (dirty);
    // The restore's undo actions own the effects it replaced, whose timers run on the message
    // thread: they are deleted under its lock, never beside a running timer callback, and once
    // the sound is back.
    if (mainTree.undoManager != nullptr)
        mainTree.undoManager->clearUndoHistory();
    return true;
}

void PluginStateManager::setUIStateValue (const juce::Identifier& key, const juce::var& value)
{
    if (uiState != nullptr)
        uiState->setValue (key, value);
}

VersionNumber PluginStateManager::readStateVersion (const juce::XmlElement& element)
{
    if (! element.hasAttribute ("state_version"))
        return {};
    return VersionNumber::fromString (element.getStringAttribute ("state_version"));
}

void PluginStateManager::stampStateVersion (juce::XmlElement& element)
{
    element.setAttribute ("state_version", VersionNumber().toString());
}
} // namespace cmn
