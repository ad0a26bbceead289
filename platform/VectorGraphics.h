#pragma once

#include <juce_opengl/juce_opengl.h>

#include <map>
#include <memory>
#include <vector>

namespace kvb
{
/** Antialiased vector drawing on the OpenGL thread, in the manner of a small immediate-mode
    canvas: a frame, a stack of drawing states (transform, scissor, paints, stroke width) and
    one path at a time that is filled or stroked.

    The drawing itself is done by the framework's OpenGL graphics context and its shaders.
    As in such canvases, path points are transformed when they are added and a paint takes the
    transform that is current when it is set; the scissor is not transformed later either.

    Every call belongs to the OpenGL thread of the context it was made for, between beginFrame
    and endFrame (images may be created and deleted at any time on that thread). */
class VectorGraphics
{
public:
    /** How a fill or stroke is coloured: a solid colour, a linear gradient or an image. */
    struct Paint
    {
        juce::FillType fill;
    };

    /** Made on the OpenGL thread while the context is active. */
    explicit VectorGraphics (juce::OpenGLContext& context);
    /** On the OpenGL thread: frees the images that are left. */
    ~VectorGraphics();

    //==============================================================================
    /** Starts drawing into the context's frame buffer of width x height pixels. */
    void beginFrame (int width, int height, float devicePixelRatio);
    /** Hands everything drawn since beginFrame to the context. */
    void endFrame();
    bool isInFrame() const noexcept { return target != nullptr; }

    //==============================================================================
    /** Pushes a copy of the drawing state. */
    void save();
    /** Pops the state saved last; an unmatched restore does nothing. */
    void restore();

    /** Limits drawing to the rectangle under the current transform (replaces any scissor). */
    void scissor (float x, float y, float width, float height);
    /** Limits drawing further, to what the current scissor and the rectangle have in common. */
    void intersectScissor (float x, float y, float width, float height);
    void resetScissor();

    void resetTransform();
    void translate (float x, float y);
    void scale (float x, float y);
    /** Premultiplies the current transform with t: t applies first, then what was current. */
    void transform (const juce::AffineTransform& t);
    const juce::AffineTransform& getTransform() const noexcept;

    //==============================================================================
    void beginPath();
    void moveTo (float x, float y);
    void lineTo (float x, float y);
    void quadTo (float cx, float cy, float x, float y);
    void bezierTo (float c1x, float c1y, float c2x, float c2y, float x, float y);
    void closePath();
    /** Adds a closed rectangle as a sub-path. */
    void rect (float x, float y, float width, float height);

    //==============================================================================
    void fillColour (juce::Colour colour);
    void strokeColour (juce::Colour colour);
    void strokeWidth (float width);
    void fillPaint (const Paint& paint);

    /** A gradient from inner at (sx, sy) to outer at (ex, ey), in current coordinates. */
    Paint linearGradient (float sx, float sy, float ex, float ey, juce::Colour inner, juce::Colour outer) const;
    /** The image stretched over the rectangle (ox, oy, ex, ey), turned by angle (radians) around
        its origin, with an opacity. An unknown image gives a transparent paint. */
    Paint imagePattern (float ox, float oy, float ex, float ey, float angle, int image, float alpha) const;

    /** Fills the current path (non-zero winding) with the fill paint. */
    void fill();
    /** Strokes the current path with the stroke paint and width (scaled with the transform). */
    void stroke();

    //==============================================================================
    /** An image from width x height pixels of premultiplied R, G, B, A bytes, row by row;
        the result is 1 or more, 0 when the size or data are not usable. */
    int createImageRGBA (int width, int height, const juce::uint8* data);
    /** Frees an image; unknown ids are ignored. */
    void deleteImage (int image);
    int getNumImages() const noexcept { return (int) images.size(); }

private:
    /** A scissor rectangle in device space: axis-aligned (rect) or turned (path). */
    struct Scissor
    {
        juce::Rectangle<float> rect;
        juce::Path path;
        bool isRect = true;
    };

    struct State
    {
        juce::AffineTransform transform;
        std::vector<Scissor> scissors; // all of them apply
        juce::FillType fill { juce::Colours::white };
        juce::FillType strokeFill { juce::Colours::black };
        float strokeWidth = 1.0f;
    };

    State& state() noexcept { return states.back(); }
    const State& state() const noexcept { return states.back(); }
    juce::Point<float> toDevice (float x, float y) const noexcept;
    Scissor deviceScissor (float x, float y, float width, float height) const;
    void drawWithScissor (const juce::FillType& fill, const juce::Path& devicePath);

    juce::OpenGLContext& context;
    std::unique_ptr<juce::LowLevelGraphicsContext> target;
    std::vector<State> states;
    juce::Path path; // device space
    std::map<int, juce::Image> images;
    int nextImage = 1;
    float pixelRatio = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorGraphics)
};
} // namespace kvb
