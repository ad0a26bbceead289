// Does to a window what a user does through the X server, for the standalone program's tests:
//   kz_x_control iconify <window id>   asks the window manager to minimise the window
//   kz_x_control click <x> <y>         moves the pointer to the screen point and clicks the left button
//   kz_x_control move <x> <y>          moves the pointer to the screen point
//   kz_x_control key <keysym name>     presses and releases a key (e.g. Escape)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: kz_x_control iconify <window id> | click <x> <y> | move <x> <y> | key <keysym>\n");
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
    else
    {
        ok = false;
    }

    XSync (display, False);
    XCloseDisplay (display);
    return ok ? 0 : 1;
}
