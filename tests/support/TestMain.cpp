#include "support/LoggedAssertionListener.h"
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>
#include <link.h>
#include <dlfcn.h>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <unistd.h>

// An X server started without -noreset starts afresh when its last client leaves and drops
// the clients that were still connecting at that moment. With tests in parallel that happens
// (one test ends as the next starts): the connection fails, or xcb writes its set-up to the
// closed socket and SIGPIPE ends the process. So SIGPIPE is held back on this thread while
// connecting (one it raised is taken) and a dropped attempt is made again; once connected,
// this connection keeps the server from starting afresh until the process ends.
static Display* openDisplay()
{
    sigset_t pipeSignal, previous;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);

    Display* display = nullptr;
    for (int attempt = 0; attempt < 5 && display == nullptr; ++attempt)
        display = XOpenDisplay (nullptr);

    const timespec noWait {};
    while (sigtimedwait (&pipeSignal, nullptr, &noWait) == SIGPIPE) {}
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    return display;
}

// The framework looks the window manager's atoms up without creating them and then uses them
// unchecked (WM_PROTOCOLS on every new window, WM_STATE whenever one moves): on a bare X server
// (Xvfb) the first window asks for atom 0 and the process ends. Creating the atoms first is
// what a window manager does; the connection stays open, since the server forgets its atoms
// when its last client leaves.
static Display* createWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;

    auto* display = openDisplay();
    if (display != nullptr)
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                            // used once a manager runs, as some tests start one
                            "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);
    return display;
}

// Under tools/run-tests.sh ctest hands each test an X server that no other test uses at the
// same time (the "xservers" resource; its id is the display number). On one shared server,
// tests in parallel take each other's keyboard focus and cover and uncover each other's
// windows. Run otherwise, the tests use the display they were given.
static void useAssignedXServer()
{
    const auto* assigned = std::getenv ("CTEST_RESOURCE_GROUP_0_XSERVERS"); // "id:101,slots:1"
    if (assigned == nullptr)
        return;

    const std::string text (assigned);
    const auto start = text.find ("id:");
    if (start == std::string::npos)
        return;
    const auto number = text.substr (start + 3, text.find (',', start) - (start + 3));
    setenv ("DISPLAY", (":" + number).c_str(), 1);
}

// On a desktop a settings daemon owns the XSETTINGS selection and names the theme. Without one
// the framework asks gsettings, in a child it forks that allocates before it starts the
// program: under the sanitizers such a child can wait for ever on an allocator lock that another
// thread held at the fork, and spin on a core long after its test has ended. Like the daemon, the
// tests name a light theme and a scale of 1; the selection goes with this connection when the
// process ends.
static void nameTheDesktopTheme (Display* display)
{
    const auto selection = XInternAtom (display, "_XSETTINGS_S0", False);
    if (XGetSelectionOwner (display, selection) != None)
        return;

    std::vector<unsigned char> data;
    const auto put32 = [&] (uint32_t v) { for (int i = 0; i < 4; ++i) data.push_back ((unsigned char) (v >> (8 * i))); };
    const auto putPadded = [&] (const std::string& text)
    {
        data.insert (data.end(), text.begin(), text.end());
        data.resize ((data.size() + 3) & ~(size_t) 3, 0);
    };
    const std::string name ("Net/ThemeName"), theme ("Adwaita"), scaleName ("Gdk/WindowScalingFactor");

    data = { LSBFirst, 0, 0, 0 };
    put32 (0); // serial
    put32 (2); // two settings
    data.insert (data.end(), { 1, 0, (unsigned char) name.size(), 0 }); // a string, its name's length
    putPadded (name);
    put32 (0); // the setting's serial
    put32 ((uint32_t) theme.size());
    putPadded (theme);
    // The scale, too: without it the framework asks dconf and gsettings in forked children each
    // time it reads the screens anew (as when a window manager starts).
    data.insert (data.end(), { 0, 0, (unsigned char) scaleName.size(), 0 }); // an integer, its name's length
    putPadded (scaleName);
    put32 (0); // the setting's serial
    put32 (1);

    const auto settings = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty (display, window, settings, settings, 8, PropModeReplace, data.data(), (int) data.size());
    XSetSelectionOwner (display, selection, window, CurrentTime);
    XSync (display, False);
}

// Tests share one X server, so the window that has the focus may be another test's and be gone
// by the time the framework asks about it (its focus check walks up from the focused window).
// Outside a standalone program the framework installs no X error handler (a host has its own),
// and Xlib's default one ends the process on any error. Like a host, the tests let a vanished
// window pass, and only that.
static XErrorHandler defaultXErrorHandler = nullptr;

static int handleXError (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
    {
        std::fprintf (stderr, "X error passed over: BadWindow (request %d, window 0x%lx)\n",
                      (int) event->request_code, (unsigned long) event->resourceid);
        return 0;
    }
    return defaultXErrorHandler (display, event);
}

// Tests running in parallel shared the configuration folder the test run gives them, and with
// it each other's log files: an assertion failure in one test's log could not be told from
// another's, and their files pushed each other out of the newest 50. Each test process takes a
// folder of its own beside it and removes it at the end. A death test's child runs this main
// again and stays in its parent's folder.
static juce::File useOwnConfigFolder()
{
    constexpr const char* marker = "KZ_TEST_OWN_CONFIG_HOME";
    if (std::getenv (marker) != nullptr)
        return {};

    const auto shared = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", "~/.config");
    const juce::File own (juce::File (shared).getFullPathName() + "-" + juce::String ((int) ::getpid()));
    own.deleteRecursively();
    own.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", own.getFullPathName().toRawUTF8(), 1);
    ::setenv (marker, "1", 1);
    return own;
}

// Mesa's GL driver is unloaded when the framework closes its display at shutdown, and the leak
// check can then no longer name the frames of what the driver kept: a driver that a test loaded
// stays in memory to the end instead, so its known leaks can be told from ours. Nothing is
// loaded here.
static void keepLoadedGLDriversToTheEnd()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* list)
                     {
                         if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "/dri/") != nullptr)
                             static_cast<std::vector<std::string>*> (list)->push_back (info->dlpi_name);
                         return 0;
                     },
                     &drivers);

    for (const auto& driver : drivers)
        dlopen (driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Every test binary runs with the framework initialised, as a host or the standalone would.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const auto configFolder = useOwnConfigFolder();
    // Appended after the result printer, so a failure it adds is printed with the test.
    ::testing::UnitTest::GetInstance()->listeners().Append (new kztest::LoggedAssertionListener());
    defaultXErrorHandler = XSetErrorHandler (handleXError);
    useAssignedXServer();
    auto* display = createWindowManagerAtoms();
    if (display != nullptr)
        nameTheDesktopTheme (display);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        keepLoadedGLDriversToTheEnd();
    }
    if (display != nullptr)
        XCloseDisplay (display);
    if (configFolder != juce::File())
        configFolder.deleteRecursively();
    return result;
}
