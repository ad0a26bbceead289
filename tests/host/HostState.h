#pragma once

#include "core/StateBlob.h"
#include "support/MessagePump.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace kztest
{
/** The plug-in's state document inside what the host keeps for the instance: the VST3 host
    keeps the component state base64-encoded in "IComponent". Null when it is not there. */
inline std::unique_ptr<juce::XmlElement> readDocument (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return juce::parseXML (kvb::readStateText (component.getData(), component.getSize()));
}

/** The state document once it names its preset: a new instance names it once its preset manager
    has loaded the default, on the message thread. Null when it never did. */
inline std::unique_ptr<juce::XmlElement> readDocumentWithItsPreset (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::XmlElement> document;
    runMessageLoopUntilReady ([&]
    {
        document = readDocument (plugin);
        return document != nullptr && document->getChildByName ("Preset_State") != nullptr;
    });
    return document != nullptr && document->getChildByName ("Preset_State") != nullptr ? std::move (document) : nullptr;
}

/** What the host keeps for an instance whose state is the document. */
inline juce::MemoryBlock hostStateOf (const juce::XmlElement& document)
{
    juce::MemoryBlock blob;
    kvb::writeStateBlob (document, blob);

    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    return hostState;
}
} // namespace kztest
