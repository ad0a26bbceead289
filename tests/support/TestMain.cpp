#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <cstdlib>

// The framework looks the window manager's atoms up without creating them and then uses them
// unchecked (WM_PROTOCOLS on every new window, WM_STATE whenever one moves): on a bare X server
// (Xvfb) the first window asks for atom 0 and the process ends. Creating the atoms first is
// what a window manager does; the connection stays open, since the server forgets its atoms
// when its last client leaves.
static Display* createWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;

    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (display, name, False);
    return display;
}

// Every test binary runs with the framework initialised, as a host or the standalone would.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    auto* display = createWindowManagerAtoms();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (display != nullptr)
        XCloseDisplay (display);
    return result;
}
