#include "support/Pictures.h"

#include <functional>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kztest
{
namespace
{
juce::Colour colourOf (unsigned long pixel)
{
    return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff));
}

/** Reads an area of the component's window from the X server and hands it over; nothing while
    the window is not on the screen. */
void readWindow (juce::Component& component, juce::Rectangle<int> area, const std::function<void (XImage&)>& use)
{
    auto* peer = component.getPeer();
    if (peer == nullptr || area.isEmpty())
        return;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    // Under a window manager a window is mapped a while after it is shown; until then the
    // server refuses to read it (an X error, which ends the process).
    XWindowAttributes attributes;
    const auto viewable = XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    if (auto* shot = viewable ? XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                           (unsigned) area.getHeight(), AllPlanes, ZPixmap)
                              : nullptr)
    {
        use (*shot);
        XDestroyImage (shot);
    }
    XCloseDisplay (display);
}
} // namespace

juce::Image grabWindow (juce::Component& component)
{
    const auto w = component.getWidth(), h = component.getHeight();
    juce::Image result;
    readWindow (component, { w, h }, [&] (XImage& shot)
    {
        result = juce::Image (juce::Image::RGB, w, h, false);
        const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.setPixelColour (x, y, colourOf (XGetPixel (&shot, x, y)));
    });
    return result;
}

juce::Colour grabWindowPixel (juce::Component& component, juce::Point<int> place)
{
    juce::Colour colour;
    if (component.getLocalBounds().contains (place))
        readWindow (component, { place.x, place.y, 1, 1 }, [&] (XImage& shot) { colour = colourOf (XGetPixel (&shot, 0, 0)); });
    return colour;
}
} // namespace kztest
