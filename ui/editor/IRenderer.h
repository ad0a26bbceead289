#pragma once

#include <juce_opengl/juce_opengl.h>

namespace kvb
{
class VectorGraphics;
}

/** What the render manager hands every renderer: the vector-graphics context and the OpenGL
    context it draws into. Both are null where no OpenGL context exists (tests of the passes). */
struct RenderContext
{
    kvb::VectorGraphics* vg = nullptr;
    juce::OpenGLContext* openGLContext = nullptr;
};

namespace cmn
{
/** A component that draws itself on the OpenGL thread through the editor's render manager.
    Implementers derive from juce::Component too, register with the manager and remove
    themselves first thing in their destructor. All three calls come on the OpenGL thread. */
class IRenderer
{
public:
    virtual ~IRenderer() = default;

    /** Once before the first frame after the component became wanted: create GL resources here. */
    virtual void rendererAttached (RenderContext& context) = 0;
    /** Every frame while wanted; the drawing state maps the component's local coordinates
        onto its pixels and clips to them. area is that pixel area of the frame buffer. */
    virtual void renderFrame (RenderContext& context, juce::Rectangle<int> area) = 0;
    /** When the component stops being drawn: free what rendererAttached created. */
    virtual void rendererDetached (RenderContext& context) = 0;
};
} // namespace cmn
