/*
 * Runs openbox as a child process when no window manager holds the display's selection, and ends
 * it again. The constructor asks isRunning() before it starts anything and then polls it until the
 * child has taken over. The process id ties the two ends together: it is 0 whenever there is no
 * child to end, and the destructor then does nothing.
 */
#include "support/WindowManager.h"

#include <X11/Xlib.h>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kztest
{
bool WindowManager::isRunning() const
{
    // A manager owns the screen's WM_S<n> selection while it runs.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto name = "WM_S" + juce::String (DefaultScreen (display));
    const auto owned = XGetSelectionOwner (display, XInternAtom (display, name.toRawUTF8(), False)) != None;
    XCloseDisplay (display);
    return owned;
}

WindowManager::WindowManager()
{
    if (isRunning())
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawnp() takes pointers to non-const characters, so the arguments are writable arrays,
    // not literals.
    char program[] = "openbox", noSession[] = "--sm-disable";
    char* arguments[] = { program, noSession, nullptr };
    // A failed start leaves the id unspecified, so it is set back to 0.
    if (posix_spawnp (&pid, program, &actions, nullptr, arguments, environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy (&actions);

    // It manages windows once it owns the selection; a manager that ended at start never does.
    for (int i = 0; i < 2000 && pid != 0 && ! isRunning(); ++i)
    {
        // Collects a child that has already ended. With the id back at 0 the wait stops, and the
        // destructor cannot signal a process that has since been given the same number.
        if (waitpid (pid, nullptr, WNOHANG) == pid)
            pid = 0;
        else
            juce::Thread::sleep (10);
    }
}

WindowManager::~WindowManager()
{
    if (pid == 0)
        return;
    kill (pid, SIGTERM);
    // Waits for the exit, so no zombie is left.
    waitpid (pid, nullptr, 0);
}
} // namespace kztest
