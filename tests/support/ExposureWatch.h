#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kztest
{
/** Tells whether a component's window was exposed, through an X connection of its own.

    Tests run in parallel on one X server, so another test's window can cover this one and
    uncover it again at any moment; the framework then redraws every OpenGL context of the
    window. A test that counts frames uses this to tell such frames from the ones it caused. */
class ExposureWatch
{
public:
    /** Starts watching the window the component is on (nothing when it has none). */
    explicit ExposureWatch (juce::Component& component);
    ~ExposureWatch();

    /** Whether the window was exposed since the watch started or since the last call. */
    bool wasExposed();

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ExposureWatch)
};
} // namespace kztest
