#pragma once

#include <juce_graphics/juce_graphics.h>
#include <memory>

namespace cmn
{
/** Reads the frame size of a film-strip PNG from its "frame_w=N" and "frame_h=N" text chunks
    (before the first image data). Each output is -1 when its key is not found or its number is
    not above 0, including for data that is not a PNG. */
void readPngFrameSize (const void* data, int size, int& frameWidth, int& frameHeight);

/** A film strip: one decoded image holding all frames of a control, stacked in a column when
    the frame width equals the image width, else side by side. Strips of the same resource id
    share one decoded image through the process-wide strip cache. Message thread only. */
class ImageStrip
{
public:
    /** Shares the cached image of the id, or decodes the bytes and caches the result. */
    ImageStrip (int resourceId, const void* data, int size);

    ImageStrip (const ImageStrip&) = default;
    ImageStrip& operator= (const ImageStrip&) = default;

    /** The strip's image, or a shared empty image when nothing was decoded. */
    const juce::Image& getImage() const;

    /** True when an image was decoded. */
    bool hasImage() const noexcept { return image != nullptr; }

    /** Number of frames; 0 without an image. */
    int getNumFrames() const;

    int getResourceId() const noexcept { return resourceId; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

    /** True when the frames are stacked vertically. */
    bool isColumn() const;

private:
    int resourceId = -1;
    std::shared_ptr<juce::Image> image;
    int frameWidth = -1;
    int frameHeight = -1;
};

/** The process-wide strip cache: one decoded strip per resource id and the number of live
    strips of that id; the image is dropped when the last strip is released. */
struct ImageStripCache
{
    /** Counts one more live strip of the id. */
    static void addReference (int resourceId);

    /** Counts one strip of the id less; the last one removes the cached image. */
    static void release (int resourceId);

    /** Whether the cache holds a decoded image for the id. */
    static bool contains (int resourceId);

    /** Number of live strips counted for the id. */
    static int getReferenceCount (int resourceId);
};
} // namespace cmn
