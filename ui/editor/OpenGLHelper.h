#pragma once

#include <juce_opengl/juce_opengl.h>

namespace kvb
{
/** Attaches an OpenGL context of its own to a component and can write the graphics driver's
    identification to the log. */
class OpenGLHelper : private juce::ComponentListener
{
public:
    /** An asynchronous request for the driver's identification: busy until the OpenGL thread
        has filled in the version and written the report. */
    struct GpuInfoRequest
    {
        std::atomic<bool> busy { false };
        std::atomic<int> major { 0 }, minor { 0 };
    };

    OpenGLHelper();
    ~OpenGLHelper() override;

    /** Attaches the context to the component (detaching from another one first) and follows it. */
    void attach (juce::Component& target);
    /** Detaches the context and stops following the component. */
    void detach();
    bool isAttached() const noexcept { return attached; }

    juce::OpenGLContext& getContext() noexcept { return context; }

    /** Posts a job to the OpenGL thread that fills in the request and writes the report to the
        current logger; false when no context is attached, the request is null or still busy.
        The job shares the request, so the caller may let go of it at any time. */
    bool postGpuInfoRequest (std::shared_ptr<GpuInfoRequest> request);

    /** The report: vendor, renderer, version strings and numbers, shading language.
        On the OpenGL thread. */
    static juce::String createGpuInfoReport (int& major, int& minor);
    /** The context's version pair; (0, 0) without the query function. On the OpenGL thread. */
    static std::pair<int, int> getVersion();
    /** One identification string by its OpenGL name; empty without the query. On the OpenGL thread. */
    static juce::String getString (unsigned int name);

private:
    void componentBeingDeleted (juce::Component&) override;

    juce::Component::SafePointer<juce::Component> target;
    bool attached = false;
    bool wanted = false; // cleared by detach
    juce::OpenGLContext context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLHelper)
};

/** A bare component bound to an OpenGL context for tests of the context: it detaches the
    context when it goes. */
std::unique_ptr<juce::Component> createOpenGLTestComp (juce::OpenGLContext& context);
} // namespace kvb
