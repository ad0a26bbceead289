#include "ui/editor/RenderManager.h"
#include "platform/VectorGraphics.h"

namespace cmn
{
RenderManager::RenderManager (CreationCallback onCreated)
    : creationCallback (std::move (onCreated)),
      registry ([this] (const std::function<void (RenderContext&)>& job) { return runOnOpenGLThread (job); })
{
    context.setPixelFormat (juce::OpenGLPixelFormat (8, 8, 16, 8));
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context.setComponentPaintingEnabled (true);
    // The timer asks for frames while a renderer is showing.
    context.setContinuousRepainting (false);
    registry.onWantedChanged = [this] (bool anyWanted) { wantedChanged (anyWanted); };
}

RenderManager::~RenderManager()
{
    cancelPendingUpdate();
    detach();
    registry.onWantedChanged = nullptr;
}

//==============================================================================
void RenderManager::attachTo (juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (registry.getTarget() == &component)
        return;

    detach();
    registry.setTarget (&component);
    updateSurface();
}

void RenderManager::detach()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (registry.getTarget() == nullptr)
        return;

    registry.setTarget (nullptr);
    updateSurface(); // the closing pass detaches every attached renderer
}

void RenderManager::addRenderer (juce::Component* component)
{
    registry.addRenderer (component);
}

void RenderManager::removeRenderer (juce::Component* component)
{
    registry.removeRenderer (component);
}

//==============================================================================
void RenderManager::updateSurface()
{
    auto* target = registry.getTarget();
    const auto wanted = target != nullptr && registry.isAnyRendererWanted();

    if (wanted && ! surfaceAttached)
    {
        const juce::ScopedLock cl (contextLock);
        surfaceAttached = true;
        context.setRenderer (this);
        context.attachTo (*target);
    }
    else if (! wanted && surfaceAttached)
    {
        const juce::ScopedLock cl (contextLock);
        surfaceAttached = false;
        stopTimer();
        context.detach();
        context.setRenderer (nullptr);
    }

    if (surfaceAttached && ! isTimerRunning())
        startTimer (frameIntervalMs);
}

void RenderManager::wantedChanged (bool anyWanted)
{
    if (registry.getTarget() == nullptr)
    {
        stopTimer();
        return;
    }

    // The surface comes and goes after the change that asked for it has been handled (it may
    // be a component's own visibility or hierarchy change).
    if (anyWanted != surfaceAttached)
        triggerAsyncUpdate();

    // One frame now: attaches, detaches or moves what changed.
    if (surfaceAttached)
        context.triggerRepaint();
}

void RenderManager::timerCallback()
{
    context.triggerRepaint();
}

bool RenderManager::runOnOpenGLThread (const std::function<void (RenderContext&)>& job)
{
    // The context cannot open or close while this waits, whichever thread asks: the surface
    // changes under the same lock. The OpenGL thread runs a blocking job before it asks for the
    // message manager's lock (the framework aborts that wait), so neither the message thread
    // nor a thread without the lock waits for the other here.
    const juce::ScopedLock cl (contextLock);
    if (! contextAlive.load())
        return false;

    context.executeOnGLThread ([this, &job] (juce::OpenGLContext&)
                               {
                                   auto rc = makeRenderContext();
                                   job (rc);
                               },
                               true);
    return true;
}

RenderContext RenderManager::makeRenderContext()
{
    return { vg.get(), &context };
}

//==============================================================================
void RenderManager::newOpenGLContextCreated()
{
    vg = std::make_unique<kvb::VectorGraphics> (context);
    contextAlive.store (true);

    if (creationCallback != nullptr)
        creationCallback (*vg);

    auto rc = makeRenderContext();
    registry.runStatePass (rc);
}

void RenderManager::renderOpenGL()
{
    using namespace juce::gl;
    if (vg == nullptr)
        return;

    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const auto width = (int) viewport[2];
    const auto height = (int) viewport[3];
    const auto scale = (float) context.getRenderingScale();

    vg->beginFrame (width, height, scale);
    glViewport (0, 0, width, height);
    const auto colour = juce::Colour (clearColour.load());
    glClearColor (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha());
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    auto rc = makeRenderContext();
    registry.runDrawingPass (rc, scale, { 0, 0, width, height });
    vg->endFrame();
    ++framesRendered;
}

void RenderManager::openGLContextClosing()
{
    if (vg != nullptr)
    {
        auto rc = makeRenderContext();
        registry.runClosingPass (rc);
    }

    vg.reset();
    contextAlive.store (false);
}
} // namespace cmn
