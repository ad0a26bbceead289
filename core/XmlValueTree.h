#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kvb
{
/** The value tree of an XML element, as juce::ValueTree::fromXml makes it, with the element's
    text left out at every depth: a value tree has no text, and the framework asserts on text
    that a stored state, preset or settings file may carry. */
juce::ValueTree valueTreeFromXml (const juce::XmlElement& xml);
} // namespace kvb
