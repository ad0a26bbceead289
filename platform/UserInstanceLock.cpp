#include "platform/UserInstanceLock.h"

#include <unistd.h>

namespace kvb
{
juce::String UserInstanceLock::makeLockName (const juce::String& applicationName)
{
    return "juceAppLock_" + applicationName + "_" + juce::String ((juce::int64) ::getuid());
}

UserInstanceLock::UserInstanceLock (const juce::String& applicationName)
    : lock (makeLockName (applicationName))
{
    held = lock.enter (0);
}

UserInstanceLock::~UserInstanceLock()
{
    if (held)
        lock.exit();
}
} // namespace kvb
