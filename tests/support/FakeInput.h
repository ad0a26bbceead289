#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kztest
{
/** The mouse and keyboard of the X server's test extension: clicks and keys go to the window
    under the pointer and to the window with the input focus, as a user's do, whichever
    process or plug-in owns that window. Positions are in screen coordinates. */
class FakeInput
{
public:
    FakeInput();
    ~FakeInput();

    /** False without a display or without the test extension. */
    bool isAvailable() const noexcept { return display != nullptr; }

    void click (juce::Point<int> screenPosition);
    /** One notch of the wheel, up or down. */
    void wheel (juce::Point<int> screenPosition, bool up);
    /** Presses and releases a key: Return, space, Tab or a lower-case letter. */
    void pressKey (int juceKeyCode);

private:
    void moveTo (juce::Point<int> screenPosition);
    void pressButton (unsigned int button, unsigned long delayMs = 0);

    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FakeInput)
};
} // namespace kztest
