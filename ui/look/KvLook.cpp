#include "ui/look/KvLook.h"

#include "platform/SpinLock.h"

namespace cmn
{
namespace
{
kvb::SpinLock lookCacheLock;
std::weak_ptr<KvLook> cachedLook;
} // namespace

KvLook::KvLook()
    : fonts (Fonts::getSharedInstance())
{
    // Until a theme is applied the theme keys hold the built-in "Default" colours: the framework
    // asserts on a colour id that was never set, and a look may draw before any theme arrives.
    for (auto& entry : ThemeColourTable::getEntries())
        setColour ((int) entry.key, juce::Colour ((juce::uint32) juce::String (entry.defaultColour).getHexValue32()));
}

KvLook::~KvLook() = default;

std::shared_ptr<KvLook> KvLook::getSharedInstance()
{
    const kvb::SpinLock::ScopedLock lock (lookCacheLock);

    if (auto live = cachedLook.lock())
        return live;

    auto created = std::make_shared<KvLook>();
    cachedLook = created;
    return created;
}

KvLook* KvLook::getShared()
{
    return getSharedInstance().get();
}
} // namespace cmn
