/*
 * Looks images up by the address of their bytes, decoding on the first request and holding one
 * lock meanwhile, so two threads cannot decode the same bytes twice.
 */
#include "ui/look/SharedImages.h"
#include "assets/EmbeddedResources.h"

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
    // A failed decode leaves a null entry, so the next request tries again.
    if (! image.isValid())
        image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    return image;
}

juce::Image SharedImages::get (const kz_assets::Blob& blob)
{
    return get (blob.data, blob.storedSize);
}
} // namespace cmn
