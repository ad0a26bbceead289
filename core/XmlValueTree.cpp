/*
 * Turns XML into a value tree, stripping text from a private copy when there is some, so the
 * caller's element stays unchanged.
 */
#include "core/XmlValueTree.h"

namespace kvb
{
namespace
{
    bool containsText (const juce::XmlElement& xml)
    {
        for (auto* child : xml.getChildIterator())
            if (child->isTextElement() || containsText (*child))
                return true;
        return false;
    }

    void removeText (juce::XmlElement& xml)
    {
        // Text goes first, so the recursion below meets only real elements.
        xml.deleteAllTextElements();
        for (auto* child : xml.getChildIterator())
            removeText (*child);
    }
}

juce::ValueTree valueTreeFromXml (const juce::XmlElement& xml)
{
    // A text root has no properties or children to keep.
    if (xml.isTextElement())
        return {};

    // Most states hold no text: only those that do are copied.
    if (! containsText (xml))
        return juce::ValueTree::fromXml (xml);

    juce::XmlElement copy (xml);
    removeText (copy);
    return juce::ValueTree::fromXml (copy);
}
} // namespace kvb
