#include "platform/UserInstanceLock.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace kvb
{
namespace
{
/** The folder's path with every link resolved in the part that exists; the part that does not
    exist yet (a first start) is appended as it stands. */
juce::String realPathOf (const juce::File& folder)
{
    auto existing = folder;
    juce::String rest;

    while (! existing.exists() && existing.getParentDirectory() != existing)
    {
        rest = "/" + existing.getFileName() + rest;
        existing = existing.getParentDirectory();
    }

    char resolved[PATH_MAX];
    if (::realpath (existing.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved) + rest;

    return folder.getFullPathName();
}

/** FNV-1a, 64 bits: the same digest in every run and every build. */
juce::uint64 digestOf (const juce::String& text)
{
    juce::uint64 hash = 0xcbf29ce484222325ull;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        hash = (hash ^ (juce::uint8) *p) * 0x100000001b3ull;
    return hash;
}
} // namespace

juce::String UserInstanceLock::makeLockName (const juce::String& applicationName, const juce::File& configFolder)
{
    // The name is a file in /var/tmp: the digest keeps a path's slashes and length out of it.
    return "juceAppLock_" + applicationName + "_" + juce::String ((juce::int64) ::getuid()) + "_"
           + juce::String::toHexString ((juce::int64) digestOf (realPathOf (configFolder))).paddedLeft ('0', 16);
}

UserInstanceLock::UserInstanceLock (const juce::String& applicationName, const juce::File& configFolder)
    : lock (makeLockName (applicationName, configFolder))
{
    held = lock.enter (0);
}

UserInstanceLock::~UserInstanceLock()
{
    if (held)
        lock.exit();
}
} // namespace kvb
