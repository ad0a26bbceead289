#include "core/AppAdapterImpl.h"
#include "platform/SharedInstanceHolder.h"

AppAdapterImpl& AppAdapterImpl::getInstance()
{
    // getInstance keeps one strong owner until process exit.
    static kvb::SharedInstanceHolder<AppAdapterImpl> holder;
    static const std::shared_ptr<AppAdapterImpl> instance = holder.lockOrCreate();
    return *instance;
}

juce::String AppAdapterImpl::getLegalNotice() const
{
    return "Copyright (c) " + juce::String (juce::Time::getCurrentTime().getYear()) + " Korvane. All rights reserved.";
}
