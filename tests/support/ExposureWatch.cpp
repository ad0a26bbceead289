#include "support/ExposureWatch.h"

#include <X11/Xlib.h>

namespace kztest
{
static void selectExposures (Display* d, ::Window window)
{
    XSelectInput (d, window, ExposureMask);

    ::Window root, parent, *children = nullptr;
    unsigned int numChildren = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &numChildren) == 0)
        return;
    for (unsigned int i = 0; i < numChildren; ++i)
        selectExposures (d, children[i]);
    if (children != nullptr)
        XFree (children);
}

ExposureWatch::ExposureWatch (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    // Several clients may ask for the exposures of one window: each gets them all. The window's
    // children count too: an OpenGL context draws into a child window of its own.
    selectExposures (d, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle());
    XSync (d, False);
    display = d;
}

ExposureWatch::~ExposureWatch()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

bool ExposureWatch::wasExposed()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return false;

    // The round trip brings every event the server sent before it.
    XSync (d, False);
    bool exposed = false;
    XEvent event;
    while (XCheckMaskEvent (d, ExposureMask, &event))
        exposed = true;
    return exposed;
}
} // namespace kztest
