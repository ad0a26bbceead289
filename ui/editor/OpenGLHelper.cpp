/*
 * Ties one OpenGL context to one component at a time and reports on the driver behind it. attach
 * and detach keep the context, the listener registration and the attached flag in step, and the
 * deletion of the component ends the attachment too. Driver queries need a current context, so
 * postGpuInfoRequest sends them to the OpenGL thread and the answer returns through a shared
 * request.
 */
#include "ui/editor/OpenGLHelper.h"

namespace kvb
{
OpenGLHelper::OpenGLHelper() = default;

OpenGLHelper::~OpenGLHelper()
{
    if (target != nullptr && attached)
        detach();
}

void OpenGLHelper::attach (juce::Component& component)
{
    // A repeated call for the same component must stop here, or the context would be torn down and
    // built again.
    if (attached && target == &component)
        return;
    if (attached)
        detach();

    target = &component;
    context.attachTo (component);
    // After the context's own watcher: listeners hear of a deletion newest first, so the
    // context is detached before its watcher finds its component going.
    component.addComponentListener (this);
    attached = true;
    wanted = true;
}

void OpenGLHelper::detach()
{
    wanted = false;
    if (! attached)
        return;

    attached = false;
    context.detach();
    if (auto* c = target.getComponent())
        c->removeComponentListener (this);
}

void OpenGLHelper::componentBeingDeleted (juce::Component& c)
{
    if (attached)
    {
        // The component still exists at this point, so the context can let go of it in order.
        attached = false;
        context.detach();
    }
    c.removeComponentListener (this);
}

std::pair<int, int> OpenGLHelper::getVersion()
{
    using namespace juce::gl;
    // The functions in juce::gl are pointers loaded at run time; calling one that is still null
    // would crash.
    if (glGetIntegerv == nullptr)
        return { 0, 0 };
    // The version queries arrived with OpenGL 3.0; where the driver refuses them, these zeros stay
    // in place.
    GLint major = 0, minor = 0;
    glGetIntegerv (GL_MAJOR_VERSION, &major);
    glGetIntegerv (GL_MINOR_VERSION, &minor);
    return { (int) major, (int) minor };
}

juce::String OpenGLHelper::getString (unsigned int name)
{
    using namespace juce::gl;
    if (glGetString == nullptr)
        return {};
    const auto* text = glGetString ((GLenum) name);
    return text != nullptr ? juce::String (reinterpret_cast<const char*> (text)) : juce::String();
}

juce::String OpenGLHelper::createGpuInfoReport (int& major, int& minor)
{
    using namespace juce::gl;
    const auto version = getVersion();
    major = version.first;
    minor = version.second;

    juce::String report;
    report << "=== OpenGL/GPU Information ===\n"
           << "Vendor: " << getString (GL_VENDOR) << "\n"
           << "Renderer: " << getString (GL_RENDERER) << "\n"
           << "OpenGL Version: " << getString (GL_VERSION) << "\n"
           << "OpenGL Major: " << major << "\n"
           << "OpenGL Minor: " << minor << "\n"
           << "OpenGL Shading Language Version: " << getString (GL_SHADING_LANGUAGE_VERSION) << "\n";
    return report;
}

bool OpenGLHelper::postGpuInfoRequest (std::shared_ptr<GpuInfoRequest> request)
{
    // The exchange comes last so that busy is set only when a job will follow; set earlier, a
    // failed check would leave the request busy for good. It also lets just one of two
    // simultaneous callers through.
    if (request == nullptr || ! attached || ! context.isAttached() || request->busy.exchange (true))
        return false;

    context.executeOnGLThread ([request] (juce::OpenGLContext&)
                               {
                                   int major = 0, minor = 0;
                                   const auto report = createGpuInfoReport (major, minor);
                                   request->major = major;
                                   request->minor = minor;
                                   juce::Logger::writeToLog (report);
                                   // Cleared last, so a caller that posted the request and then
                                   // sees it idle also sees the new version numbers.
                                   request->busy = false;
                               },
                               false);
    return true;
}

//==============================================================================
namespace
{
    class TestComponent : public juce::Component
    {
    public:
        explicit TestComponent (juce::OpenGLContext& c) : context (c) {}
        // The context is held by reference and must outlive this component.
        ~TestComponent() override { context.detach(); }

    private:
        juce::OpenGLContext& context;
    };
}

std::unique_ptr<juce::Component> createOpenGLTestComp (juce::OpenGLContext& context)
{
    return std::make_unique<TestComponent> (context);
}
} // namespace kvb
