#pragma once

#include "ui/editor/RendererRegistry.h"

namespace kvb
{
class VectorGraphics;
}

namespace cmn
{
/** Lets registered IRenderer components draw themselves with vector graphics on the OpenGL
    thread, under the normally painted component tree of a target component (the editor), which
    the framework composites over each frame.

    The target goes on an OpenGL 3.2 surface only while at least one registered component is
    showing inside it, and frames then come at the display rate. With nothing to render the
    surface is taken away and the framework paints the target as usual: compositing the whole
    window through OpenGL for every small repaint (a meter moving) costs a software renderer
    (Mesa's llvmpipe) about 30 % of a core, painting the changed parts directly next to nothing. */
class RenderManager : public juce::OpenGLRenderer,
                      private juce::Timer,
                      private juce::AsyncUpdater
{
public:
    /** Called on the OpenGL thread right after the vector-graphics context is made. */
    using CreationCallback = std::function<void (kvb::VectorGraphics&)>;

    explicit RenderManager (CreationCallback onCreated = {});
    /** Detaches first. */
    ~RenderManager() override;

    /** Makes the component the target (leaving another one first) and weighs every registered
        component against it; the surface comes when one of them is showing there. */
    void attachTo (juce::Component& component);
    /** Leaves the target: every attached renderer is detached, the surface goes. */
    void detach();
    bool isAttached() const noexcept { return registry.getTarget() != nullptr; }
    /** Whether the target is on the OpenGL surface now (a renderer is showing in it). */
    bool isSurfaceAttached() const noexcept { return surfaceAttached; }
    juce::Component* getTarget() const noexcept { return registry.getTarget(); }

    /** Registers a component that is also an IRenderer; anything else is ignored. */
    void addRenderer (juce::Component* component);
    /** Unregisters, from any thread; when it returns the renderer is detached and never drawn again. */
    void removeRenderer (juce::Component* component);
    bool isRegistered (const juce::Component* component) const { return registry.isRegistered (component); }

    /** Whether the component lies inside the target; false when not attached. */
    bool isInsideTarget (const juce::Component* component) const { return registry.isInsideTarget (component); }
    /** Repaints every registered component (their framework painting). */
    void repaintAll() { registry.repaintAll(); }

    /** Frames drawn since the manager was made (for measuring, e.g. the time to the first). */
    int getNumFramesRendered() const noexcept { return framesRendered.load(); }

    /** True while frames come at the display rate because a renderer is showing. */
    bool isRenderingContinuously() const noexcept { return isTimerRunning(); }

    juce::OpenGLContext& getOpenGLContext() noexcept { return context; }

    /** Background of every frame. */
    void setClearColour (juce::Colour colour) noexcept { clearColour.store (colour.getARGB()); }

    //==============================================================================
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override { updateSurface(); }
    /** Puts the target on the surface while a renderer is wanted, and takes it off otherwise. */
    void updateSurface();
    bool runOnOpenGLThread (const std::function<void (RenderContext&)>& job);
    void wantedChanged (bool anyWanted);
    RenderContext makeRenderContext();

    static constexpr int frameIntervalMs = 16;

    CreationCallback creationCallback;
    std::unique_ptr<kvb::VectorGraphics> vg; // OpenGL thread
    juce::OpenGLContext context;
    std::atomic<bool> contextAlive { false };
    juce::CriticalSection contextLock; // the surface opens and closes, and hand-off jobs run, under it
    bool surfaceAttached = false;
    std::atomic<int> framesRendered { 0 };
    std::atomic<juce::uint32> clearColour { 0xff555555 };
    RendererRegistry registry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderManager)
};

/** An editor that owns a render manager. Controls built with the editor find the manager
    through this, to register what they draw on the OpenGL thread. */
class IRenderManagerOwner
{
public:
    virtual ~IRenderManagerOwner() = default;
    virtual RenderManager& getRenderManager() = 0;
};
} // namespace cmn
