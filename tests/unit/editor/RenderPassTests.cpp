// The render manager's passes as a state machine, without OpenGL: a fake renderer logs what
// the passes call, a fake render thread runs the hand-off jobs.
#include "support/MessagePump.h"
#include "ui/editor/RendererRegistry.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace
{
/** Logs its calls as "<name>+" (attached), "<name>*" (frame), "<name>-" (detached). */
struct LoggingRenderer : public juce::Component,
                         public cmn::IRenderer
{
    LoggingRenderer (const char* n, juce::String& l) : name (n), log (l) { setSize (50, 20); }

    void rendererAttached (RenderContext&) override { log << name << "+ "; }
    void renderFrame (RenderContext&, juce::Rectangle<int> a) override
    {
        log << name << "* ";
        lastArea = a;
    }
    void rendererDetached (RenderContext&) override { log << name << "- "; }

    juce::String name;
    juce::String& log;
    juce::Rectangle<int> lastArea;
};

struct PassSetup
{
    PassSetup()
    {
        target.setBounds (0, 0, 400, 300);
        target.setVisible (true);
        panel.setBounds (100, 50, 200, 100);
        outside.setBounds (0, 0, 100, 100);
        target.addAndMakeVisible (panel);
        panel.addAndMakeVisible (a);
        a.setTopLeftPosition (10, 20);
        target.addAndMakeVisible (b);
        b.setTopLeftPosition (5, 5);
    }

    // The render thread is this thread: a job runs at once.
    cmn::RendererRegistry registry { [this] (const std::function<void (RenderContext&)>& job)
                                     {
                                         ++jobs;
                                         if (! contextOpen)
                                             return false;
                                         RenderContext rc;
                                         job (rc);
                                         return true;
                                     } };

    void apply (const juce::String& action)
    {
        RenderContext rc;
        if (action == "add a")          registry.addRenderer (&a);
        else if (action == "add b")     registry.addRenderer (&b);
        else if (action == "attach")  { registry.setTarget (&target); contextOpen = true; registry.runStatePass (rc); }
        else if (action == "draw")      registry.runDrawingPass (rc, 1.0f, { 0, 0, 400, 300 });
        else if (action == "close")   { registry.setTarget (nullptr); registry.runClosingPass (rc); contextOpen = false; }
        else if (action == "hide a")    a.setVisible (false);
        else if (action == "show a")    a.setVisible (true);
        else if (action == "hide panel") panel.setVisible (false);
        else if (action == "show panel") panel.setVisible (true);
        else if (action == "move a out") outside.addAndMakeVisible (a);
        else if (action == "move a in")  panel.addAndMakeVisible (a);
        else if (action == "remove a")   registry.removeRenderer (&a);
        else FAIL() << "unknown action " << action;
    }

    juce::String log;
    juce::Component target, panel, outside;
    LoggingRenderer a { "a", log }, b { "b", log };
    int jobs = 0;
    bool contextOpen = false;
};

struct PassCase
{
    const char* name;
    std::vector<const char*> actions;
    const char* expectedLog;
};

TEST (RenderPasses, PassesFollowRegistrationVisibilityAndClosing)
{
    const PassCase cases[] = {
        { "registered before attach: drawn only after attaching, never in its attach frame",
          { "add a", "draw", "draw", "attach", "draw", "draw" }, "a+ a* a* " },
        { "hide then show: detached in the next pass, attached again before it is drawn",
          { "add a", "attach", "draw", "hide a", "draw", "draw", "show a", "draw", "draw" }, "a+ a* a- a+ a* " },
        { "a hidden parent counts as hidden",
          { "add a", "attach", "draw", "hide panel", "draw", "show panel", "draw", "draw" }, "a+ a* a- a+ a* " },
        { "moving out of the target detaches, moving back attaches",
          { "add a", "attach", "draw", "move a out", "draw", "move a in", "draw", "draw" }, "a+ a* a- a+ a* " },
        { "closing detaches each attached renderer exactly once",
          { "add a", "add b", "attach", "draw", "close", "draw" }, "a+ b+ a* b* a- b- " },
        { "closing leaves a renderer that was never attached alone",
          { "add a", "add b", "hide a", "attach", "draw", "close" }, "b+ b* b- " },
        { "a second registration is ignored",
          { "add a", "add a", "attach", "draw" }, "a+ a* " },
        { "removal of an attached renderer detaches it before it returns; no frame after",
          { "add a", "attach", "draw", "remove a", "draw", "draw" }, "a+ a* a- " },
        { "removal of a renderer that is not attached calls nothing",
          { "add a", "remove a", "attach", "draw" }, "" },
        { "removal after closing calls nothing",
          { "add a", "attach", "draw", "close", "remove a" }, "a+ a* a- " },
    };

    for (const auto& c : cases)
    {
        PassSetup f;
        for (auto* action : c.actions)
            f.apply (action);
        EXPECT_EQ (f.log, juce::String (c.expectedLog)) << c.name;
        EXPECT_EQ (f.registry.isRegistered (&f.a),
                   juce::String (c.name).startsWith ("removal") == false) << c.name;
    }
}

TEST (RenderPasses, RendererDrawsIntoItsScaledPixelAreaInsideTheViewport)
{
    PassSetup f;
    f.apply ("add a");
    f.apply ("attach");
    f.apply ("draw");
    RenderContext rc;
    f.registry.runDrawingPass (rc, 2.0f, { 0, 0, 800, 600 });
    // (100 + 10, 50 + 20) in the target, 50 x 20, times 2.
    EXPECT_EQ (f.a.lastArea, juce::Rectangle<int> (220, 140, 100, 40));

    // A component transform moves the area with it; the viewport clips it.
    f.a.setTransform (juce::AffineTransform::translation (150.0f, 0.0f));
    f.registry.runDrawingPass (rc, 1.0f, { 0, 0, 300, 300 });
    EXPECT_EQ (f.a.lastArea, juce::Rectangle<int> (260, 70, 40, 20));
}

TEST (RenderPasses, WantedFlagFollowsTargetAndVisibility)
{
    PassSetup f;
    std::vector<bool> reported;
    f.registry.onWantedChanged = [&] (bool any) { reported.push_back (any); };

    f.apply ("add a");
    EXPECT_FALSE (f.registry.isAnyRendererWanted());
    f.apply ("attach");
    EXPECT_TRUE (f.registry.isAnyRendererWanted());
    f.apply ("hide panel");
    EXPECT_FALSE (f.registry.isAnyRendererWanted());
    f.apply ("show panel");
    EXPECT_TRUE (f.registry.isAnyRendererWanted());
    f.apply ("remove a");
    EXPECT_FALSE (f.registry.isAnyRendererWanted());
    ASSERT_FALSE (reported.empty());
    EXPECT_FALSE (reported.back());
}

TEST (RenderPasses, ComponentDeletedWithoutUnregisteringLeavesWithoutAnyCall)
{
    PassSetup f;
    auto c = std::make_unique<LoggingRenderer> ("c", f.log);
    f.target.addAndMakeVisible (*c);
    f.registry.addRenderer (c.get());
    f.apply ("attach");
    f.apply ("draw");
    f.apply ("draw");
    c.reset();
    f.apply ("draw");
    EXPECT_EQ (f.log, "c+ c* c* "); // nothing after the deletion
    EXPECT_EQ (f.registry.getNumRegistered(), 0);
}

TEST (RenderPasses, NonRenderersAreIgnored)
{
    PassSetup f;
    juce::Component plain;
    f.registry.addRenderer (&plain);
    f.registry.removeRenderer (&plain);
    f.registry.removeRenderer (&f.a);
    EXPECT_EQ (f.registry.getNumRegistered(), 0);
    EXPECT_EQ (f.jobs, 0);
}

//==============================================================================
/** A render thread of its own that draws frames back to back and runs hand-off jobs between
    them, as the OpenGL thread does. */
class FakeRenderThread
{
public:
    explicit FakeRenderThread (cmn::RendererRegistry*& r) : registry (r) {}
    ~FakeRenderThread() { stop(); }

    bool run (const std::function<void (RenderContext&)>& job)
    {
        std::unique_lock<std::mutex> l (mutex);
        if (! running)
            return false;
        const auto ticket = ++posted;
        jobs.push_back (job);
        done.wait (l, [&] { return finished >= ticket; });
        return true;
    }

    void start()
    {
        running = true;
        thread = std::thread ([this] { loop(); });
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> l (mutex);
            if (! running)
                return;
            quit = true;
        }
        thread.join();
    }

    std::atomic<int> frames { 0 };

private:
    void loop()
    {
        RenderContext rc;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> l (mutex);
                while (! jobs.empty())
                {
                    auto job = std::move (jobs.front());
                    jobs.pop_front();
                    l.unlock();
                    job (rc);
                    l.lock();
                    ++finished;
                    done.notify_all();
                }
                if (quit)
                {
                    running = false;
                    break;
                }
            }
            registry->runDrawingPass (rc, 1.0f, { 0, 0, 1000, 1000 });
            ++frames;
        }
        registry->runClosingPass (rc);
    }

    cmn::RendererRegistry*& registry;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable done;
    std::deque<std::function<void (RenderContext&)>> jobs;
    long posted = 0, finished = 0;
    bool running = false, quit = false;
};

/** Checks that no call reaches it once it has been removed, and that attach and detach pair up. */
struct CheckedRenderer : public juce::Component,
                         public cmn::IRenderer
{
    explicit CheckedRenderer (cmn::RendererRegistry& r) : registry (r) { setSize (30, 10); }
    ~CheckedRenderer() override
    {
        registry.removeRenderer (this); // as every renderer does, first thing
        removed = true;
        EXPECT_FALSE (attached.load());
    }

    void rendererAttached (RenderContext&) override
    {
        EXPECT_FALSE (removed.load());
        EXPECT_FALSE (attached.exchange (true));
        payload = std::make_unique<int> (1);
    }
    void renderFrame (RenderContext&, juce::Rectangle<int>) override
    {
        EXPECT_FALSE (removed.load());
        EXPECT_TRUE (attached.load());
        ++*payload; // a freed payload would show under the address sanitizer
    }
    void rendererDetached (RenderContext&) override
    {
        EXPECT_TRUE (attached.exchange (false));
        payload.reset();
    }

    cmn::RendererRegistry& registry;
    std::atomic<bool> attached { false }, removed { false };
    std::unique_ptr<int> payload;
};
} // namespace

TEST (RenderManagerThreads, RemovalAndDeletionWhileFramesRun)
{
    cmn::RendererRegistry* registryPtr = nullptr;
    FakeRenderThread renderThread (registryPtr);
    cmn::RendererRegistry registry ([&] (const std::function<void (RenderContext&)>& job) { return renderThread.run (job); });
    registryPtr = &registry;

    juce::Component target;
    target.setBounds (0, 0, 1000, 1000);
    target.setVisible (true);
    registry.setTarget (&target);
    renderThread.start();

    std::mt19937 random (7);
    std::vector<std::unique_ptr<CheckedRenderer>> live;

    for (int i = 0; i < 400; ++i)
    {
        auto r = std::make_unique<CheckedRenderer> (registry);
        r->setTopLeftPosition ((int) (random() % 900), (int) (random() % 900));
        target.addAndMakeVisible (*r);
        registry.addRenderer (r.get());
        live.push_back (std::move (r));

        const auto pick = random() % live.size();
        switch (random() % 4)
        {
            case 0: live[pick]->setVisible (! live[pick]->isVisible()); break;
            case 1: registry.removeRenderer (live[pick].get()); break;
            default: live.erase (live.begin() + (long) pick); break; // deleted while frames run
        }

        if (i % 16 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    live.clear();
    EXPECT_EQ (registry.getNumRegistered(), 0);
    renderThread.stop();
    EXPECT_GT (renderThread.frames.load(), 0);
}

namespace
{
/** What a renderer saw, kept where it outlives the renderer. */
struct RendererCalls
{
    std::atomic<int> attached { 0 }, frames { 0 }, detached { 0 }, framesAfterGone { 0 };
    std::atomic<bool> gone { false };
};

/** Sits between the renderer interface and the component, so it goes after the renderer's own
    parts and before the component: it marks the renderer gone and holds the component back
    while the render thread draws a few more frames. A registry that lets go of a renderer only
    with its component would call the destroyed renderer in those frames. */
struct HoldsTheComponentBack
{
    HoldsTheComponentBack (RendererCalls& c, std::atomic<int>& f) : calls (c), renderThreadFrames (f) {}
    ~HoldsTheComponentBack()
    {
        calls.gone = true;
        const auto until = renderThreadFrames.load() + 5;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
        while (renderThreadFrames.load() < until && juce::Time::getMillisecondCounter() < end)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    RendererCalls& calls;
    std::atomic<int>& renderThreadFrames;
};

/** A renderer that does not unregister in its destructor. */
struct UnregisteredRenderer : public juce::Component,
                              public HoldsTheComponentBack,
                              public cmn::IRenderer
{
    UnregisteredRenderer (RendererCalls& c, std::atomic<int>& f) : HoldsTheComponentBack (c, f) { setSize (30, 10); }

    void rendererAttached (RenderContext&) override { ++calls.attached; }
    void renderFrame (RenderContext&, juce::Rectangle<int>) override
    {
        ++calls.frames;
        if (calls.gone.load())
            ++calls.framesAfterGone;
        std::this_thread::sleep_for (std::chrono::microseconds (100)); // a frame takes a while
    }
    void rendererDetached (RenderContext&) override { ++calls.detached; }
};

/** The registry on a render thread of its own that draws frames back to back. */
struct ThreadedRegistry
{
    ThreadedRegistry()
    {
        registryPtr = &registry;
        target.setBounds (0, 0, 1000, 1000);
        target.setVisible (true);
        registry.setTarget (&target);
        renderThread.start();
    }
    ~ThreadedRegistry() { renderThread.stop(); }

    /** A renderer shown on the target and registered, that unregisters itself nowhere. */
    std::unique_ptr<UnregisteredRenderer> addUnregisteredRenderer (RendererCalls& calls)
    {
        auto renderer = std::make_unique<UnregisteredRenderer> (calls, renderThread.frames);
        target.addAndMakeVisible (*renderer);
        registry.addRenderer (renderer.get());
        return renderer;
    }

    cmn::RendererRegistry* registryPtr = nullptr;
    FakeRenderThread renderThread { registryPtr };
    cmn::RendererRegistry registry { [this] (const std::function<void (RenderContext&)>& job) { return renderThread.run (job); } };
    juce::Component target;
};

bool waitFor (std::function<bool()> condition, int timeoutMs = kztest::waitTimeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace

// Not in a "Threads" suite: the case breaks the renderer contract on purpose (the renderer's own
// destructor runs while a frame calls into it), and ThreadSanitizer rightly reports that overlap.
// The registry only has to survive it; the plain and AddressSanitizer runs check that it does.
TEST (RenderManagerContractBroken, RendererDeletedWithoutUnregisteringIsNeverCalledAgain)
{
    ThreadedRegistry r;

    for (int round = 0; round < 5; ++round)
    {
        RendererCalls calls;
        auto renderer = r.addUnregisteredRenderer (calls);
        ASSERT_TRUE (waitFor ([&] { return calls.frames.load() > 2; })) << round;

        renderer.reset(); // frames keep coming while it goes
        EXPECT_EQ (calls.framesAfterGone.load(), 0) << round;
        EXPECT_EQ (calls.detached.load(), 0) << round << ": its derived parts were gone";
        EXPECT_EQ (r.registry.getNumRegistered(), 0) << round;
    }
}

TEST (RenderManagerThreads, RemovalFromAThreadWithoutTheMessageLockHandsOff)
{
    ThreadedRegistry r;

    for (int round = 0; round < 5; ++round)
    {
        RendererCalls calls;
        auto renderer = r.addUnregisteredRenderer (calls);
        ASSERT_TRUE (waitFor ([&] { return calls.frames.load() > 2; })) << round;

        // A host thread lets go of it: detached on the render thread before the call returns.
        int detachedWhenReturned = -1, framesWhenReturned = -1;
        std::thread host ([&]
        {
            r.registry.removeRenderer (renderer.get());
            detachedWhenReturned = calls.detached.load();
            framesWhenReturned = calls.frames.load();
        });
        host.join();
        EXPECT_EQ (detachedWhenReturned, 1) << round;
        EXPECT_FALSE (r.registry.isRegistered (renderer.get())) << round;

        const auto until = r.renderThread.frames.load() + 5;
        ASSERT_TRUE (waitFor ([&] { return r.renderThread.frames.load() >= until; }));
        EXPECT_EQ (calls.frames.load(), framesWhenReturned) << round << ": no frame after the removal";

        // The component may go before the message thread has published the change.
        if (round % 2 == 0)
            renderer.reset();
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ! r.registry.isAnyRendererWanted(); }));
        kztest::runMessageLoopFor (20);
        renderer.reset();
        EXPECT_EQ (calls.detached.load(), 1) << round;
    }
}

// A host thread removes a renderer and then deletes it, as a host deletes an editor on its own
// thread, while the message thread runs its loop. The deletion calls the component's listeners
// on the host's thread: the registry's watch must be gone with the removal, not be dropped by the
// message thread meanwhile (ThreadSanitizer reports the overlap).
TEST (RenderManagerThreads, RemovedAndDeletedOnAHostThreadWhileTheMessageLoopRuns)
{
    ThreadedRegistry r;

    for (int round = 0; round < 10; ++round)
    {
        RendererCalls calls;
        auto renderer = r.addUnregisteredRenderer (calls);
        ASSERT_TRUE (waitFor ([&] { return calls.frames.load() > 2; })) << round;

        std::atomic<bool> done { false };
        const kztest::Awaited hostDone ([&] { return done.load(); });
        const kztest::Awaited unwanted ([&] { return ! r.registry.isAnyRendererWanted(); });
        std::thread host ([&]
        {
            r.registry.removeRenderer (renderer.get());
            renderer.reset();
            done = true;
        });
        EXPECT_TRUE (hostDone.runMessageLoopUntilTrue()) << round;
        host.join();

        EXPECT_TRUE (unwanted.runMessageLoopUntilTrue()) << round;
        EXPECT_EQ (calls.detached.load(), 1) << round;
        EXPECT_EQ (r.registry.getNumRegistered(), 0) << round;
    }
}
