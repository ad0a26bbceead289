/*
 * Supplies the process-wide adapter, a legal notice carrying the current year, and the factory
 * preset parsed from product data.
 */
#include "core/AppAdapterImpl.h"
#include "core/Preset.h"
#include "platform/SharedInstanceHolder.h"
#include "ui/look/BinResManager.h"

AppAdapterImpl& AppAdapterImpl::getInstance()
{
    // getInstance keeps one strong owner until process exit.
    static kvb::SharedInstanceHolder<AppAdapterImpl> holder;
    // Initialised once even when threads race here; later calls only read the pointer.
    static const std::shared_ptr<AppAdapterImpl> instance = holder.lockOrCreate();
    return *instance;
}

juce::String AppAdapterImpl::getLegalNotice() const
{
    return "Copyright (c) " + juce::String (juce::Time::getCurrentTime().getYear()) + " Korvane. All rights reserved.";
}

bool AppAdapterImpl::getFactoryPresets (juce::OwnedArray<kvb::Preset>& list)
{
    juce::MemoryBlock text;
    // On failure the list is left as it was.
    if (! cmn::BinResManager::getProductData (1, text))
        return false;

    // The OwnedArray takes over the new preset and deletes it.
    list.add (new kvb::Preset (kvb::Preset::loadFromMemory (text.getData(), text.getSize())));
    return true;
}
