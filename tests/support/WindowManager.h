#pragma once

#include <juce_core/juce_core.h>
#include <sys/types.h>

namespace kztest
{
/** A window manager on the test's X server while it lives, as on a user's desktop: openbox,
    which, like most desktops, gives a window the input focus when it is clicked. None is started
    when the display already has one; the one started here is ended with it. */
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    /** Whether a window manager runs on the display. */
    bool isRunning() const;

private:
    pid_t pid = 0;

    JUCE_DECLARE_NON_COPYABLE (WindowManager)
};
} // namespace kztest
