#include "core/AppAdapterImpl.h"
#include "platform/SpinLock.h"

namespace
{
// Holds the adapter weakly so a later request after the last owner went would make a new one;
// getInstance keeps one strong owner until process exit.
struct AdapterHolder
{
    kvb::SpinLock lock;
    std::weak_ptr<AppAdapterImpl> weak;

    std::shared_ptr<AppAdapterImpl> get()
    {
        const kvb::SpinLock::ScopedLock sl (lock);
        if (auto live = weak.lock())
            return live;
        auto created = std::make_shared<AppAdapterImpl>();
        weak = created;
        return created;
    }
};
} // namespace

AppAdapterImpl& AppAdapterImpl::getInstance()
{
    static AdapterHolder holder;
    static const std::shared_ptr<AppAdapterImpl> instance = holder.get();
    return *instance;
}

juce::String AppAdapterImpl::getLegalNotice() const
{
    return "Copyright (c) " + juce::String (juce::Time::getCurrentTime().getYear()) + " Korvane. All rights reserved.";
}
