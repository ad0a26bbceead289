#pragma once

#include "ui/editor/IRenderer.h"

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
/** The render manager's registry and its passes, without OpenGL: which components are
    registered, which of them are wanted (inside the target and showing), and the state,
    drawing and closing passes that attach, draw and detach them on the render thread.

    The message thread registers and watches the components; it works out each component's
    place in the target and publishes it under the render lock, so the render thread never
    reads component state. Removing a renderer is a hand-off, from any thread: it returns once
    the render thread has detached it and no frame is drawing it, and nothing of it is used
    afterwards. A renderer deleted while still registered makes the same hand-off from its
    IRenderer destructor, without the detach call. */
class RendererRegistry : private juce::AsyncUpdater
{
public:
    /** Runs the job on the render thread with its context and returns when it has run; returns
        false, having run nothing, when there is no render thread to run it. */
    using RenderThreadRunner = std::function<bool (const std::function<void (RenderContext&)>& job)>;

    explicit RendererRegistry (RenderThreadRunner runner);
    ~RendererRegistry() override;

    //==============================================================================
    // Message thread, or a thread that holds the message manager's lock (a plug-in host makes
    // and deletes the editor on its own thread under that lock)

    /** The component the frames are drawn for; null when detached. Every entry is weighed again. */
    void setTarget (juce::Component* newTarget);
    juce::Component* getTarget() const noexcept { return target; }

    /** Registers a component that is also an IRenderer; anything else, and a second
        registration, is ignored. */
    void addRenderer (juce::Component* component);
    /** Unregisters; when it returns the renderer is detached and is never called again, and the
        registry no longer watches the component. Any thread may call this (a host may delete an
        editor on its own thread without the message manager's lock); off the message thread
        the caller must be the only user of the components then, as such a host is. */
    void removeRenderer (juce::Component* component);

    bool isRegistered (const juce::Component* component) const;
    int getNumRegistered() const;
    /** Whether the component is the target or lies inside it; false without a target. */
    bool isInsideTarget (const juce::Component* component) const;
    /** Whether at least one registered component is wanted now. */
    bool isAnyRendererWanted() const noexcept { return anyWanted.load(); }
    /** Repaints every registered component (their framework painting). */
    void repaintAll();

    /** Called on the message thread when wanted flags or placements change, with whether any
        renderer is wanted now: the owner keeps frames coming while one is. */
    std::function<void (bool anyWanted)> onWantedChanged;

    //==============================================================================
    // Render thread

    /** Detaches what is no longer wanted and attaches what became wanted (drawn from the next frame). */
    void runStatePass (RenderContext& context);
    /** A state pass, then every renderer attached before it draws into its pixel area: its
        place in the target times renderScale, rounded outward and kept inside the viewport. */
    void runDrawingPass (RenderContext& context, float renderScale, juce::Rectangle<int> viewport);
    /** Detaches every attached renderer (the context is closing). */
    void runClosingPass (RenderContext& context);

private:
    friend class IRenderer;
    struct Entry;
    class Watcher;
    enum class PassKind { state, drawing, closing };

    void rendererGone (IRenderer*);
    void handleAsyncUpdate() override;

    void runPass (RenderContext&, PassKind, float renderScale, juce::Rectangle<int> viewport);
    std::shared_ptr<Entry> find (const juce::Component*) const;
    std::shared_ptr<Entry> find (const IRenderer*) const;
    void refresh (Entry&);
    void refreshAll();
    void componentGone (juce::Component*);
    void unregister (const std::shared_ptr<Entry>&, bool rendererAlive);
    void publishWanted();

    RenderThreadRunner runOnRenderThread;
    juce::Component* target = nullptr;
    std::vector<std::shared_ptr<Entry>> entries;
    juce::CriticalSection registryLock; // guards the entries array; taken before the render lock
    juce::CriticalSection renderLock;   // guards the wanted flags and placements
    juce::CriticalSection passLock;     // held by a pass while it calls into renderers
    std::atomic<bool> anyWanted { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RendererRegistry)
};
} // namespace cmn
