#include "ui/look/SharedImages.h"

namespace cmn
{
JUCE_IMPLEMENT_SINGLETON (SharedImages)

SharedImages::~SharedImages()
{
    clearSingletonInstance();
}

juce::Image SharedImages::get (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    auto* cache = getInstance();
    const juce::ScopedLock sl (cache->lock);
    auto& image = cache->images[data];
    if (! image.isValid())
        image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    return image;
}
} // namespace cmn
