#include "core/AppAdapterImpl.h"
#include "assets/FactoryPresets.h"
#include "core/Preset.h"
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

bool AppAdapterImpl::getFactoryPresets (juce::OwnedArray<kvb::Preset>& list)
{
    juce::MemoryInputStream stored (kz::assets::factoryPresetData, (size_t) kz::assets::factoryPresetStoredSize, false);
    juce::GZIPDecompressorInputStream inflater (&stored, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock text;
    inflater.readIntoMemoryBlock (text);

    list.add (new kvb::Preset (kvb::Preset::loadFromMemory (text.getData(), text.getSize())));
    return true;
}
