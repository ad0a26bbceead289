#include "ui/editor/RendererRegistry.h"
#include "platform/VectorGraphics.h"

namespace cmn
{
IRenderer::~IRenderer()
{
    if (auto* r = registry.load())
        r->rendererGone (this);
}

void IRenderer::rendererAttached (RenderContext&) {}
void IRenderer::renderFrame (RenderContext&, juce::Rectangle<int>) {}
void IRenderer::rendererDetached (RenderContext&) {}

//==============================================================================
struct RendererRegistry::Entry
{
    std::atomic<juce::Component*> component { nullptr }; // null once the entry has left
    IRenderer* renderer = nullptr;
    std::unique_ptr<Watcher> watcher;      // the thread that may delete the component

    // Guarded by the render lock.
    bool wanted = false;
    std::atomic<bool> alive { true }; // false once leaving: no pass calls into the renderer any more
    juce::AffineTransform toTarget;
    juce::Rectangle<float> area; // in the target's coordinates

    int state = 0; // render thread only: 1 while attached
};

/** Follows a registered component and every parent above it, so that showing, hiding, moving
    and re-parenting anywhere up the hierarchy is seen. */
class RendererRegistry::Watcher : private juce::ComponentListener
{
public:
    Watcher (RendererRegistry& r, Entry& e) : registry (r), entry (e) { listen(); }
    ~Watcher() override { stopListening(); }

private:
    void listen()
    {
        for (auto* c = entry.component.load(); c != nullptr; c = c->getParentComponent())
        {
            c->addComponentListener (this);
            watched.add (c);
        }
    }

    void stopListening()
    {
        for (auto& c : watched)
            if (c != nullptr)
                c->removeComponentListener (this);
        watched.clear();
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override { refresh(); }
    void componentVisibilityChanged (juce::Component&) override { refresh(); }

    void refresh()
    {
        if (entry.component.load() != nullptr) // not once it has left
            registry.refresh (entry);
    }

    void componentParentHierarchyChanged (juce::Component&) override
    {
        if (entry.component.load() == nullptr)
            return;
        stopListening();
        listen();
        registry.refresh (entry);
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        if (&c == entry.component.load())
        {
            registry.componentGone (&c); // deletes this watcher: nothing may follow
            return;
        }

        c.removeComponentListener (this);
        watched.removeFirstMatchingValue (&c);
    }

    RendererRegistry& registry;
    Entry& entry;
    juce::Array<juce::Component::SafePointer<juce::Component>> watched;
};

//==============================================================================
RendererRegistry::RendererRegistry (RenderThreadRunner runner) : runOnRenderThread (std::move (runner))
{
}

RendererRegistry::~RendererRegistry()
{
    cancelPendingUpdate();
    for (auto& e : entries)
    {
        e->watcher.reset();
        auto* self = this;
        e->renderer->registry.compare_exchange_strong (self, nullptr);
    }
}

//==============================================================================
void RendererRegistry::setTarget (juce::Component* newTarget)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    target = newTarget;
    refreshAll();
}

void RendererRegistry::addRenderer (juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* renderer = dynamic_cast<IRenderer*> (component);
    if (renderer == nullptr || find (component) != nullptr)
        return;

    auto e = std::make_shared<Entry>();
    e->component = component;
    e->renderer = renderer;
    e->watcher = std::make_unique<Watcher> (*this, *e);
    renderer->registry = this;

    {
        const juce::ScopedLock sl (registryLock);
        entries.push_back (e);
    }

    refresh (*e);
}

void RendererRegistry::removeRenderer (juce::Component* component)
{
    if (auto e = find (component))
        unregister (e, true);
}

void RendererRegistry::componentGone (juce::Component* component)
{
    // The derived parts of the component are gone already: no call may reach the renderer.
    if (auto e = find (component))
        unregister (e, false);
}

void RendererRegistry::rendererGone (IRenderer* renderer)
{
    // From the renderer's destructor: its derived parts are gone, so it is only let go of.
    if (auto e = find (renderer))
        unregister (e, false);
}

void RendererRegistry::unregister (const std::shared_ptr<Entry>& e, bool rendererAlive)
{
    // The watcher leaves the components' listener lists on this thread, before the call returns:
    // a thread without the message lock that removes a renderer deletes its components next, and
    // their destructors call the listeners on that thread. Left to the message thread, the
    // watcher could be deleted there while one of its callbacks runs here.
    const auto onMessageThread = juce::MessageManager::existsAndIsLockedByCurrentThread();
    e->watcher.reset();

    auto* self = this;
    e->renderer->registry.compare_exchange_strong (self, nullptr);

    {
        const juce::ScopedLock sl (renderLock);
        e->wanted = false;
        if (! rendererAlive)
            e->alive = false;
    }

    // The hand-off: a state pass on the render thread detaches it (when it is attached), and
    // since that thread runs one thing at a time no frame is drawing it once the job returns.
    // Without a render thread nothing is attached. A pass that took the entry before it was
    // marked has finished once the pass lock is free.
    runOnRenderThread ([this] (RenderContext& context) { runStatePass (context); });
    {
        const juce::ScopedLock pl (passLock);
    }

    {
        const juce::ScopedLock sl (registryLock);
        const juce::ScopedLock rl (renderLock);
        e->alive = false;
        e->component = nullptr;
        entries.erase (std::remove (entries.begin(), entries.end(), e), entries.end());
    }

    if (onMessageThread)
        publishWanted();
    else
        triggerAsyncUpdate();
}

void RendererRegistry::handleAsyncUpdate()
{
    publishWanted();
}

bool RendererRegistry::isRegistered (const juce::Component* component) const
{
    return find (component) != nullptr;
}

int RendererRegistry::getNumRegistered() const
{
    const juce::ScopedLock sl (registryLock);
    return (int) entries.size();
}

bool RendererRegistry::isInsideTarget (const juce::Component* component) const
{
    if (target == nullptr || component == nullptr)
        return false;
    return component == target || target->isParentOf (component);
}

void RendererRegistry::repaintAll()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const juce::ScopedLock sl (registryLock);
    const juce::ScopedLock rl (renderLock);
    for (auto& e : entries)
        if (auto* c = e->component.load())
            c->repaint();
}

std::shared_ptr<RendererRegistry::Entry> RendererRegistry::find (const juce::Component* component) const
{
    if (component == nullptr)
        return {};

    const juce::ScopedLock sl (registryLock);
    for (auto& e : entries)
        if (e->component == component)
            return e;
    return {};
}

std::shared_ptr<RendererRegistry::Entry> RendererRegistry::find (const IRenderer* renderer) const
{
    const juce::ScopedLock sl (registryLock);
    for (auto& e : entries)
        if (e->renderer == renderer)
            return e;
    return {};
}

//==============================================================================
void RendererRegistry::refresh (Entry& e)
{
    bool wanted = false;
    juce::AffineTransform toTarget;
    juce::Rectangle<float> area;

    auto* component = e.component.load();
    if (target != nullptr && component != nullptr)
    {
        // Wanted: inside the target, and it and every parent up to the target visible.
        bool visible = true;
        bool inside = false;
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
        {
            visible = visible && c->isVisible();
            if (c == target)
            {
                inside = true;
                break;
            }

            toTarget = toTarget.translated ((float) c->getX(), (float) c->getY());
            if (c->isTransformed())
                toTarget = toTarget.followedBy (c->getTransform());
        }

        wanted = inside && visible;
        if (wanted)
            area = component->getLocalBounds().toFloat().transformedBy (toTarget);
    }

    {
        const juce::ScopedLock sl (renderLock);
        e.wanted = wanted;
        e.toTarget = wanted ? toTarget : juce::AffineTransform();
        e.area = area;
    }

    publishWanted();
}

void RendererRegistry::refreshAll()
{
    std::vector<std::shared_ptr<Entry>> copy;
    {
        const juce::ScopedLock sl (registryLock);
        copy = entries;
    }
    for (auto& e : copy)
        refresh (*e);
    publishWanted();
}

void RendererRegistry::publishWanted()
{
    bool any = false;
    {
        const juce::ScopedLock sl (renderLock);
        for (auto& e : entries)
            any = any || (e->alive.load() && e->wanted);
    }

    anyWanted.store (any);
    if (onWantedChanged != nullptr)
        onWantedChanged (any);
}

//==============================================================================
void RendererRegistry::runStatePass (RenderContext& context)
{
    runPass (context, PassKind::state, 1.0f, {});
}

void RendererRegistry::runDrawingPass (RenderContext& context, float renderScale, juce::Rectangle<int> viewport)
{
    runPass (context, PassKind::drawing, renderScale, viewport);
}

void RendererRegistry::runClosingPass (RenderContext& context)
{
    runPass (context, PassKind::closing, 1.0f, {});
}

void RendererRegistry::runPass (RenderContext& context, PassKind kind, float renderScale, juce::Rectangle<int> viewport)
{
    struct Draw
    {
        std::shared_ptr<Entry> entry;
        juce::AffineTransform toTarget;
        juce::Rectangle<float> area;
    };

    std::vector<std::shared_ptr<Entry>> toAttach;
    std::vector<Draw> toDraw;

    // Held while renderers are called: a removal waits for it after marking its entry.
    const juce::ScopedLock pl (passLock);

    {
        const juce::ScopedLock sl (registryLock);
        const juce::ScopedLock rl (renderLock);

        for (auto& e : entries)
        {
            if (! e->alive.load())
            {
                e->state = 0;
                continue;
            }

            const int newState = (kind != PassKind::closing && e->wanted) ? 1 : 0;

            if (e->state == 1 && newState == 1)
            {
                if (kind == PassKind::drawing)
                    toDraw.push_back ({ e, e->toTarget, e->area });
            }
            else if (e->state == 1 && newState == 0)
            {
                e->renderer->rendererDetached (context);
            }
            else if (e->state == 0 && newState == 1)
            {
                toAttach.push_back (e);
            }

            e->state = newState;
        }
    }

    // Drawn from the next frame on.
    // An entry marked as leaving meanwhile is skipped: its removal waits for this pass.
    for (auto& e : toAttach)
        if (e->alive.load())
            e->renderer->rendererAttached (context);

    for (auto& d : toDraw)
    {
        const auto pixels = (d.area * renderScale).getSmallestIntegerContainer().getIntersection (viewport);
        if (pixels.isEmpty() || ! d.entry->alive.load())
            continue;

        auto* vg = context.vg;
        if (vg != nullptr)
        {
            vg->save();
            vg->resetTransform();
            vg->scissor ((float) pixels.getX(), (float) pixels.getY(), (float) pixels.getWidth(), (float) pixels.getHeight());
            vg->transform (d.toTarget.scaled (renderScale));
        }

        d.entry->renderer->renderFrame (context, pixels);

        if (vg != nullptr)
            vg->restore();
    }
}
} // namespace cmn
