/*
 * Makes pointer and key events with the XTEST extension over an X connection of its own, and asks
 * the server about focus and windows. The constructor opens the connection and notes whether the
 * extension is there; the event and window methods use the connection unchecked, so a caller needs
 * isAvailable() to be true first. The mouse gestures are put together from moveTo() and button(),
 * which both end in sync(). Only drag() runs the caller's message loop.
 */
#include "support/XInput.h"
#include "support/MessagePump.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace kztest
{
namespace
{
    ::Display* asDisplay (void* d) { return static_cast<::Display*> (d); }
}

XInput::XInput()
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    available = XTestQueryExtension (asDisplay (display), &eventBase, &errorBase, &major, &minor) != 0;
}

XInput::~XInput()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void XInput::sync() const
{
    // Sends what is buffered and waits until the server has processed it; False keeps events
    // already queued on this connection.
    XSync (asDisplay (display), False);
}

void XInput::moveTo (juce::Point<int> p)
{
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent (asDisplay (display), -1, p.x, p.y, CurrentTime);
    sync();
}

void XInput::button (unsigned int number, bool down, unsigned long delayMs)
{
    // The server waits delayMs before it makes the event; 0 means at once.
    XTestFakeButtonEvent (asDisplay (display), number, down ? True : False, delayMs);
    sync();
}

void XInput::click (juce::Point<int> p)
{
    moveTo (p);
    button (1, true);
    button (1, false);
}

void XInput::press (juce::Point<int> p)
{
    moveTo (p);
    button (1, true);
}

void XInput::release()
{
    button (1, false);
}

void XInput::wheel (juce::Point<int> p, bool up)
{
    // The server stamps the notch a few milliseconds on: a slider drops a wheel event of the
    // same millisecond as the one before it as a duplicate.
    moveTo (p);
    // X reports the wheel as buttons, 4 for up and 5 for down, and a notch is one press with its
    // release.
    button (up ? 4 : 5, true, 3);
    button (up ? 4 : 5, false);
}

void XInput::drag (juce::Point<int> from, juce::Point<int> to, int steps)
{
    moveTo (from);
    button (1, true);
    for (int i = 1; i <= steps; ++i)
    {
        runMessageLoopFor (15);
        // Each point is worked out from the start, so rounding does not add up and the last step
        // lands exactly on the end. From x 0 to 100 in 12 steps the pointer visits 8, 16, 25 and
        // so on up to 100.
        moveTo (from + (to - from) * i / steps);
    }
    // Lets the caller's loop handle the last move before the button goes up.
    runMessageLoopFor (15);
    button (1, false);
}

void XInput::pressKey (unsigned long keySym)
{
    // This finds the key but not the shift level: a symbol that needs Shift gets it only through
    // pressKeyWith().
    const auto code = XKeysymToKeycode (asDisplay (display), (KeySym) keySym);
    XTestFakeKeyEvent (asDisplay (display), code, True, CurrentTime);
    XTestFakeKeyEvent (asDisplay (display), code, False, CurrentTime);
    sync();
}

void XInput::pressKeyWith (unsigned long modifierKeySym, unsigned long keySym)
{
    const auto modifier = XKeysymToKeycode (asDisplay (display), (KeySym) modifierKeySym);
    XTestFakeKeyEvent (asDisplay (display), modifier, True, CurrentTime);
    pressKey (keySym);
    XTestFakeKeyEvent (asDisplay (display), modifier, False, CurrentTime);
    sync();
}

unsigned long XInput::getFocusWindow() const
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus (asDisplay (display), &focus, &revert);
    // PointerRoot is a focus mode and not a window, so it is reported as no window, like None,
    // which is 0 already.
    return focus == PointerRoot ? 0 : focus;
}

std::vector<unsigned long> XInput::getWindowAndDescendants (unsigned long window) const
{
    std::vector<unsigned long> result { window };
    // The list grows while it is walked, level by level, until no window adds children. It is
    // indexed because insert() may move the elements and would invalidate iterators.
    for (size_t i = 0; i < result.size(); ++i)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (asDisplay (display), result[i], &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            result.insert (result.end(), children, children + count);
            XFree (children);
        }
    }
    return result;
}

std::vector<unsigned long> XInput::getMappedTopLevelWindows() const
{
    std::vector<unsigned long> result;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    auto* d = asDisplay (display);
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0 || children == nullptr)
        return result;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        // A window can close after the list was made; its query then fails and it is left out.
        // IsViewable also requires the ancestors to be mapped.
        if (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            result.push_back (children[i]);
    }
    XFree (children);
    return result;
}

bool XInput::isPopup (unsigned long window) const
{
    XWindowAttributes attributes;
    return XGetWindowAttributes (asDisplay (display), window, &attributes) != 0 && attributes.override_redirect;
}

juce::Rectangle<int> XInput::getSize (unsigned long window) const
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (asDisplay (display), window, &attributes) == 0)
        return {};
    return { attributes.width, attributes.height };
}

// Climbs from parent to parent until the parent is the root. Where a window manager has put a
// window into a frame, the result is the frame. The root itself has no parent, so it gives 0, as
// does a failed query.
unsigned long XInput::getTopLevelWindowOf (unsigned long window) const
{
    auto* d = asDisplay (display);
    const auto rootWindow = DefaultRootWindow (d);
    for (auto w = (::Window) window; w != 0;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        if (parent == rootWindow)
            return w;
        w = parent;
    }
    return 0;
}
} // namespace kztest
