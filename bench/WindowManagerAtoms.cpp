// The window-manager atoms a bare X server (Xvfb) lacks, made once before the first window, as
// the test main does; the connection stays open, since the server forgets its atoms when its
// last client leaves.
#include "WindowManagerAtoms.h"
#include <X11/Xlib.h>
#include <cstdlib>
#include <initializer_list>

void kzCreateWindowManagerAtoms()
{
    static Display* display = nullptr;
    if (display != nullptr || std::getenv ("DISPLAY") == nullptr)
        return;

    display = XOpenDisplay (nullptr);
    if (display != nullptr)
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (display, name, False);
}
