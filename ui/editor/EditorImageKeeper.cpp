/*
 * Caches images in maps that hang on the processor, so they outlast a single editor. Artwork and
 * strips stay until the keeper goes, while resized copies are evicted by least recent use. Copies
 * are keyed by pixel data, so getResized finds them again for images from getArtwork, which hands
 * out the same shared pixels each time.
 */
#include "ui/editor/EditorImageKeeper.h"
#include "core/PluginProcessor.h"
#include "ui/look/BinResManager.h"
#include "ui/look/ControlImageStrip.h"
#include "ui/look/ImageResize.h"

namespace cmn
{
// Defined here, where ControlImageStrip is complete, because the header only forward-declares it
// and the unique_ptr must delete it.
EditorImageKeeper::~EditorImageKeeper() = default;

EditorImageKeeper& EditorImageKeeper::of (PluginProcessor& processor)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& keepsake = processor.getEditorKeepsake();
    if (keepsake == nullptr)
        keepsake = std::make_shared<EditorImageKeeper>();
    // The cast is unchecked, so nothing but an EditorImageKeeper may be stored in the keepsake.
    return *std::static_pointer_cast<EditorImageKeeper> (keepsake);
}

juce::Image EditorImageKeeper::getArtwork (int resourceId)
{
    if (resourceId < 0)
        return {};

    const auto found = artwork.find (resourceId);
    if (found != artwork.end())
        return found->second;

    auto image = BinResManager::loadImage (resourceId);
    // A null image is stored too, so an id that gave none is not loaded again.
    artwork.emplace (resourceId, image);
    return image;
}

juce::Image EditorImageKeeper::getResized (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width < 1 || height < 1)
        return {};

    const auto key = std::make_tuple (static_cast<const void*> (source.getPixelData()), width, height);
    auto found = copies.find (key);
    if (found == copies.end())
    {
        // Two sizes per image: the one shown and the one before (a scale switched back and forth).
        const auto* pixels = source.getPixelData();
        auto oldest = copies.end();
        int ofSource = 0;
        for (auto it = copies.begin(); it != copies.end(); ++it)
            if (std::get<0> (it->first) == pixels)
            {
                ++ofSource;
                if (oldest == copies.end() || it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            }
        // If width 100 was last used at count 3 and width 150 at count 2, a request for width 200
        // drops 150.
        if (ofSource >= 2)
            copies.erase (oldest);

        // The copy keeps its source, so the key's pixel data cannot be reused by another image.
        found = copies.emplace (key, Copy { source, resizeImageHighQuality (source, width, height), 0 }).first;
    }

    found->second.lastUse = ++useCounter;
    return found->second.copy;
}

void EditorImageKeeper::keepStrip (int resourceId)
{
    if (resourceId >= 0 && strips.find (resourceId) == strips.end())
        strips.emplace (resourceId, std::make_unique<ControlImageStrip> (resourceId));
}
} // namespace cmn
