#pragma once

#include "platform/Replaceable.h"

#include <juce_core/juce_core.h>
#include <memory>

namespace cmn
{
/** The maker's web addresses that the online services use: the web root (the update
    document, the community pages, the deals list and the banners' pages live under it)
    and the four sites of the connectivity probe. Fixed in the product; tests put their
    own in place for the whole process with ScopedOverride. */
struct OnlineEndpoints
{
    /** The maker's web root, ending in "/". */
    juce::String webRoot;
    /** The maker's web domain as shown to users. */
    juce::String webDomain;
    /** Probed in this order; the first that answers proves the internet is reachable. */
    juce::StringArray probeSites;

    /** The product's own addresses. */
    static OnlineEndpoints getBuiltIn();

    /** The addresses in use: an override when one is in place, else the built-in ones. */
    static OnlineEndpoints getCurrent();

    /** The web root joined with a path, with exactly one "/" between them. */
    juce::String join (const juce::String& path) const;

    /** The update document: the web root, the product name with blanks as "_", ".json". */
    juce::String getUpdateDocumentUrl (const juce::String& productName) const;

    /** Puts other addresses in place while it lives (tests), then restores the previous ones. */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (OnlineEndpoints endpoints);

    private:
        kvb::Replaceable<std::shared_ptr<const OnlineEndpoints>>::Scoped scope;
    };

private:
    static kvb::Replaceable<std::shared_ptr<const OnlineEndpoints>>& getOverrideSlot();
};
} // namespace cmn
