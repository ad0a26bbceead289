#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kvb
{
class VectorGraphics;
}

namespace cmn
{
/** An image drawn on the OpenGL thread at the size it is drawn at: the source is resampled
    with the high-quality resizer into a vector-graphics image whenever the drawn size changes.
    Used on the OpenGL thread only; the owner deletes the texture before it lets go. */
class ScaledImageTexture
{
public:
    explicit ScaledImageTexture (juce::Image source);
    ~ScaledImageTexture();

    /** Fills the rectangle with the image scaled to the rectangle's rounded size, its top left
        at the coordinate origin, at the given opacity. */
    void draw (kvb::VectorGraphics& vg, juce::Rectangle<float> area, float alpha);

    /** Frees the vector-graphics image, if there is one. */
    void deleteTexture (kvb::VectorGraphics& vg);

    /** The vector-graphics image id; -1 when there is none. */
    int getTextureId() const noexcept { return textureId; }

private:
    juce::Image source;
    int cachedWidth = 0, cachedHeight = 0;
    juce::Image cached;
    int textureId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledImageTexture)
};
} // namespace cmn
