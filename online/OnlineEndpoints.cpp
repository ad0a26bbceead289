#include "online/OnlineEndpoints.h"

namespace cmn
{
namespace
{
struct OverrideSlot
{
    juce::CriticalSection lock;
    std::unique_ptr<OnlineEndpoints> endpoints;
};

OverrideSlot& overrideSlot()
{
    static OverrideSlot slot;
    return slot;
}

std::unique_ptr<OnlineEndpoints> exchangeOverride (std::unique_ptr<OnlineEndpoints> endpoints)
{
    auto& slot = overrideSlot();
    const juce::ScopedLock sl (slot.lock);
    std::swap (slot.endpoints, endpoints);
    return endpoints;
}
} // namespace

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
    auto& slot = overrideSlot();
    const juce::ScopedLock sl (slot.lock);
    return slot.endpoints != nullptr ? *slot.endpoints : getBuiltIn();
}

juce::String OnlineEndpoints::join (const juce::String& path) const
{
    return webRoot.trimCharactersAtEnd ("/") + "/" + path.trimCharactersAtStart ("/");
}

juce::String OnlineEndpoints::getUpdateDocumentUrl (const juce::String& productName) const
{
    return join (productName.replaceCharacter (' ', '_') + ".json");
}

OnlineEndpoints::ScopedOverride::ScopedOverride (OnlineEndpoints endpoints)
    : previous (exchangeOverride (std::make_unique<OnlineEndpoints> (std::move (endpoints))))
{
}

OnlineEndpoints::ScopedOverride::~ScopedOverride() { exchangeOverride (std::move (previous)); }
} // namespace cmn
