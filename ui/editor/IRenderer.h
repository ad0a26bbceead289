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
class RendererRegistry;

/** A component that draws itself on the OpenGL thread through the editor's render manager.
    Implementers derive from juce::Component too, register with the manager and remove
    themselves first thing in their destructor, before the members their frames read go.
    All three calls come on the OpenGL thread. */
class IRenderer
{
public:
    /** One still registered leaves its registry here: no call reaches it afterwards, and a frame
        drawing it has finished (rendererDetached is not called, the derived parts are gone). */
    virtual ~IRenderer();

    // Not pure: a frame that reaches a renderer while its derived parts are being destroyed,
    // before this destructor has taken it out, lands in these and does nothing. A renderer whose
    // frames read its own members still unregisters in its own destructor.

    /** Once before the first frame after the component became wanted: create GL resources here. */
    virtual void rendererAttached (RenderContext& context);
    /** Every frame while wanted; the drawing state maps the component's local coordinates
        onto its pixels and clips to them. area is that pixel area of the frame buffer. */
    virtual void renderFrame (RenderContext& context, juce::Rectangle<int> area);
    /** When the component stops being drawn: free what rendererAttached created. */
    virtual void rendererDetached (RenderContext& context);

private:
    friend class RendererRegistry;
    std::atomic<RendererRegistry*> registry { nullptr }; // set while registered
};
} // namespace cmn
