// Does to a window what a user does through the X server, for the standalone program's tests:
//   kz_x_control iconify <window id>   asks the window manager to minimise the window
//   kz_x_control click <x> <y>         moves the pointer to the screen point and clicks the left button
//   kz_x_control move <x> <y>          moves the pointer to the screen point
//   kz_x_control key <keysym name>     presses and releases a key (e.g. Escape)
//   kz_x_control place <window id> <x> <y>
//                                      asks the window manager for the window's top-left corner there
//   kz_x_control size <window id> <w> <h> [<kept w>x<kept h>]
//                                      asks the window manager for the window's size alone, as its tiling
//                                      or a resize shortcut does (xdotool windowsize), and returns once
//                                      the request is settled: the manager kept the window's size, or
//                                      the window took the size it had back (fails after 20 s otherwise);
//                                      the size the window keeps is given where a relayout may be
//                                      passing through another when the request is made
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The window's own size now.
bool readSize (Display* display, Window window, int& width, int& height)
{
    Window root;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry (display, window, &root, &x, &y, &w, &h, &border, &depth) == 0)
        return false;
    width = (int) w;
    height = (int) h;
    return true;
}

// Asks for the size and waits for the window manager's answer, a configure notification of the
// window (the manager sends one even when it changes nothing). Another size there means that the
// manager granted it: then waits until the window has its own size again.
bool requestSize (Display* display, Window window, int width, int height, const char* kept)
{
    int ownWidth = 0, ownHeight = 0;
    if (kept != nullptr)
    {
        if (std::sscanf (kept, "%dx%d", &ownWidth, &ownHeight) != 2 || ownWidth <= 0 || ownHeight <= 0)
            return false;
    }
    else if (! readSize (display, window, ownWidth, ownHeight))
    {
        return false;
    }
    if (width <= 0 || height <= 0)
        return false;

    XSelectInput (display, window, StructureNotifyMask);
    XResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
    XFlush (display);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (std::chrono::steady_clock::now() < end)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == window
                && event.xconfigure.width == ownWidth && event.xconfigure.height == ownHeight)
                return true;
        }
        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        poll (&connection, 1, 100);
    }
    std::fprintf (stderr, "kz_x_control: the window did not keep or take back its size %dx%d\n", ownWidth, ownHeight);
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: kz_x_control iconify <window id> | click <x> <y> | move <x> <y> | key <keysym>"
                             " | place <window id> <x> <y> | size <window id> <w> <h> [<kept w>x<kept h>]\n");
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;

    auto ok = true;
    if (std::strcmp (argv[1], "iconify") == 0)
    {
        const auto window = (Window) std::strtoul (argv[2], nullptr, 0);
        ok = XIconifyWindow (display, window, DefaultScreen (display)) != 0;
    }
    else if (std::strcmp (argv[1], "click") == 0 && argc == 4)
    {
        XTestFakeMotionEvent (display, -1, std::atoi (argv[2]), std::atoi (argv[3]), CurrentTime);
        XSync (display, False);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
    }
    else if (std::strcmp (argv[1], "move") == 0 && argc == 4)
    {
        XTestFakeMotionEvent (display, -1, std::atoi (argv[2]), std::atoi (argv[3]), CurrentTime);
    }
    else if (std::strcmp (argv[1], "key") == 0)
    {
        const auto code = XKeysymToKeycode (display, XStringToKeysym (argv[2]));
        ok = code != 0;
        if (ok)
        {
            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XSync (display, False);
            XTestFakeKeyEvent (display, code, False, CurrentTime);
        }
    }
    else if (std::strcmp (argv[1], "place") == 0 && argc == 5)
    {
        XMoveWindow (display, (Window) std::strtoul (argv[2], nullptr, 0), std::atoi (argv[3]), std::atoi (argv[4]));
    }
    else if (std::strcmp (argv[1], "size") == 0 && (argc == 5 || argc == 6))
    {
        ok = requestSize (display, (Window) std::strtoul (argv[2], nullptr, 0), std::atoi (argv[3]), std::atoi (argv[4]),
                          argc == 6 ? argv[5] : nullptr);
    }
    else
    {
        ok = false;
    }

    XSync (display, False);
    XCloseDisplay (display);
    return ok ? 0 : 1;
}
