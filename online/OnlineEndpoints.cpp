/*
 * Supplies the web addresses, taking them from a process-wide slot when an override fills it and
 * from constants otherwise. Callers receive a whole copy, so a set already taken does not change
 * when an override begins or ends.
 */
#include "online/OnlineEndpoints.h"

namespace cmn
{
kvb::Replaceable<std::shared_ptr<const OnlineEndpoints>>& OnlineEndpoints::getOverrideSlot()
{
    static kvb::Replaceable<std::shared_ptr<const OnlineEndpoints>> slot;
    return slot;
}

OnlineEndpoints::ScopedOverride::ScopedOverride (OnlineEndpoints endpoints)
    : scope (getOverrideSlot(), std::make_shared<const OnlineEndpoints> (std::move (endpoints)))
{
}

OnlineEndpoints OnlineEndpoints::getBuiltIn()
{
    // A reserved domain: the maker's real addresses are filled in when the site exists.
    OnlineEndpoints e;
    e.webRoot = "https://korvane.example/";
    e.webDomain = "korvane.example";
    e.probeSites = { "http://www.korvane.example/", "http://mirror.korvane.example/",
                     "http://cdn.korvane.example/", "https://status.korvane.example/" };
    return e;
}

OnlineEndpoints OnlineEndpoints::getCurrent()
{
    // This shared pointer keeps the override alive until its contents have been copied.
    const auto replaced = getOverrideSlot().get();
    return replaced != nullptr ? *replaced : getBuiltIn();
}

juce::String OnlineEndpoints::join (const juce::String& path) const
{
    // Both sides are trimmed before joining, so "root/" with "/a" and "root" with "a" both give
    // "root/a".
    return webRoot.trimCharactersAtEnd ("/") + "/" + path.trimCharactersAtStart ("/");
}

juce::String OnlineEndpoints::getUpdateDocumentUrl (const juce::String& productName) const
{
    // "My App" becomes "My_App.json".
    return join (productName.replaceCharacter (' ', '_') + ".json");
}

} // namespace cmn
