#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace cmn
{
/** The cached drop shadow of one path: the blurred mask is rendered once and redrawn until the
    shape, the display scale, the radius or the spread changes; a colour or offset change only
    re-colours it, and a pure move reuses it. Message thread only. */
class PathShadow
{
public:
    /** One shadow layer. */
    struct ShadowSpec
    {
        juce::Colour colour { juce::Colours::black };
        int radius = 0;
        juce::Point<int> offset;
        int spread = 0;
        bool inner = false;

        juce::Image mask;
        juce::Rectangle<int> maskBounds;
        juce::Rectangle<int> pathBounds;
        int scaledRadius = 0;
        int scaledSpread = 0;
        juce::Point<int> scaledOffset;
    };

    /** A shadow with one opaque black layer without blur, offset or spread. */
    PathShadow();

    /** Brings the shadow up to date for the context and the path, then draws it. */
    void draw (juce::Graphics& g, const juce::Path& path);

    /** Takes the context's physical pixel scale; a different scale re-renders the masks. */
    void updateScale (juce::Graphics& g);

    /** Stores the path's shape (moved to the origin) and position. */
    void setPath (const juce::Path& path);

    /** Brings the composite up to date and draws it at the stored position. */
    void render (juce::Graphics& g);

    /** Setters of the first layer; a change of colour or offset re-colours, of radius or spread re-renders. */
    void setColour (juce::Colour colour);
    void setOffset (juce::Point<int> offset);
    void setRadius (int radius);
    void setSpread (int spread);

    /** The layers. */
    const std::vector<ShadowSpec>& getLayers() const noexcept { return layers; }

    /** The rendered composite (for inspection), its origin in physical pixels and the scale. */
    const juce::Image& getComposite() const noexcept { return composite; }
    juce::Point<int> getCompositeOrigin() const noexcept { return compositeOrigin; }
    float getScale() const noexcept { return scale; }

    /** How many times a layer mask was rendered and blurred (for tests and benchmarks). */
    int getMaskRenderCount() const noexcept { return maskRenders; }

    /** How many times the composite was rebuilt. */
    int getCompositeCount() const noexcept { return composites; }

private:
    void renderMask (ShadowSpec& layer);
    void compositeLayers();

    juce::Path path;
    juce::Path scaledPath;
    juce::Point<float> position;
    juce::Image composite;
    juce::Point<int> compositeOrigin;
    std::vector<ShadowSpec> layers;
    bool needsRecomposite = true;
    bool needsRedraw = true;
    float scale = 1.0f;
    int maskRenders = 0;
    int composites = 0;
};
} // namespace cmn
