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

    bool dirty = false;
    if (! restoreStateXml (*element, dirty))
        return false;

    presetManager.setDirty (dirty);

    // The restore's undo actions own the effects it replaced, whose timers run on the message
    // thread: they are deleted under its lock, never beside a running timer callback.
    if (mainTree.undoManager != nullptr)
    {
        std::unique_ptr<juce::MessageManagerLock> mml;
        if (locksMessageThread (wrapperType))
            mml = std::make_unique<juce::MessageManagerLock>();
        mainTree.undoManager->clearUndoHistory();
    }
    return true;
}

void PluginStateManager::prepareRestoresAhead (const juce::XmlElement& state)
{
    if (const auto presetState = presetManager.getStateToRestore (state.getChildByName ("Preset_State")))
        graph.prepareRestoreAhead (*presetState, readStateVersion (*presetState));
    if (auto* chainState = state.getChildByName ("effect_chain"))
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

bool PluginStateManager::restoreStateXml (const juce::XmlElement& state, bool& dirty)
{
    auto* params = state.getChildByName (mainTree.state.getType());
    auto* chainState = state.getChildByName ("effect_chain");
    if (params == nullptr || chainState == nullptr)
        return false;

    const bool lock = locksMessageThread (wrapperType);
    bool rememberedDirty = false;
    const auto version = readStateVersion (state);
    std::shared_ptr<void> quiet;

    {
        std::unique_ptr<juce::MessageManagerLock> mml;
        if (lock)
            mml = std::make_unique<juce::MessageManagerLock>();

        // The nodes the restores add are built first, while the sound fades out for them (when
        // the caller only asked for that), so that the restores only take them in: a host that
        // holds its blocks across the state call waits less. Nothing heard changes before the
        // sound has faded out; the wait keeps the lock, as a second take of it waits for the
        // message thread to wake.
        prepareRestoresAhead (state);
        quiet = graph.holdAudioQuiet();

        presetManager.restorePresetState (state.getChildByName ("Preset_State"));
        rememberedDirty = presetManager.isDirty();
        mainTree.replaceState (kvb::ParamUtils::withoutNonFiniteValues (kvb::valueTreeFromXml (*params)));
    }

    // The waiter is shared with the posted restore, which may run after the wait gave up.
    auto waiter = lock ? std::make_shared<zbd::IChainState::RestoreWaiter>() : nullptr;
    const bool restored = graph.setState (mainTree.undoManager, chainState, version, false, nullptr, waiter);

    if (restored && waiter != nullptr)
        waiter->waitFor (graphRestoreTimeoutMs);

    {
        std::unique_ptr<juce::MessageManagerLock> mml;
        if (lock)
            mml = std::make_unique<juce::MessageManagerLock>();
        // What no restore took (one that never ran, or one the wait gave up on) goes here,
        // under the lock like the nodes the restores replaced.
        graph.dropPreparedAhead();
        dirty = rememberedDirty;
    }

    if (! restored)
    {
        juce::Logger::writeToLog ("Restoring the effect chain failed");
        return false;
    }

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
