#include "support/Pictures.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kztest
{
juce::Image grabWindow (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return {};

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto w = component.getWidth(), h = component.getHeight();
    juce::Image result;
    // Under a window manager a window is mapped a while after it is shown; until then the
    // server refuses to read it (an X error, which ends the process).
    XWindowAttributes attributes;
    const auto viewable = XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    if (auto* shot = viewable ? XGetImage (display, window, 0, 0, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap) : nullptr)
    {
        result = juce::Image (juce::Image::RGB, w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = XGetPixel (shot, x, y);
                result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                       (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (shot);
    }

    XCloseDisplay (display);
    return result;
}
} // namespace kztest
