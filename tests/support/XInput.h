#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kztest
{
/** The user's mouse and keyboard: real pointer and key events made by the X server (its XTEST
    extension) and delivered, as a user's are, to the window under the pointer or to the window
    with the input focus, whichever process and copy of the framework owns it. Screen
    coordinates in pixels. Each call returns once the server has taken the events; the
    receiving program handles them when its message loop next runs. */
class XInput
{
public:
    XInput();
    ~XInput();

    /** False without a display or without the extension. */
    bool isAvailable() const noexcept { return available; }

    void moveTo (juce::Point<int> screenPosition);
    /** Left button down and up at the point. */
    void click (juce::Point<int> screenPosition);
    /** Presses at the start, moves there in steps (running the caller's message loop between
        them, as a hand's movement is spread over time) and releases at the end. */
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12);
    /** Left button down at the point, held until release(). */
    void press (juce::Point<int> screenPosition);
    /** Left button up wherever the pointer is. */
    void release();
    /** One notch of the wheel, up or down, at the point. */
    void wheel (juce::Point<int> screenPosition, bool up);
    /** Presses and releases the key of an X key symbol (XK_Escape, XK_Return...). */
    void pressKey (unsigned long keySym);
    /** The same with a modifier key (XK_Shift_L...) held down around it. */
    void pressKeyWith (unsigned long modifierKeySym, unsigned long keySym);

    /** The window with the input focus (0 for none). */
    unsigned long getFocusWindow() const;
    /** The window itself and every window inside it. */
    std::vector<unsigned long> getWindowAndDescendants (unsigned long window) const;
    /** The screen's top-level windows that are mapped, from the bottom of the stack to its top. */
    std::vector<unsigned long> getMappedTopLevelWindows() const;
    /** Whether the window is an unmanaged (override-redirect) top-level one, as menus are. */
    bool isPopup (unsigned long window) const;
    /** The window's size in pixels (empty for no such window). */
    juce::Rectangle<int> getSize (unsigned long window) const;
    /** The window's top-level ancestor (a child of the root), or 0. */
    unsigned long getTopLevelWindowOf (unsigned long window) const;

private:
    void button (unsigned int number, bool down, unsigned long delayMs = 0);
    void sync() const;

    void* display = nullptr;
    bool available = false;

    JUCE_DECLARE_NON_COPYABLE (XInput)
};
} // namespace kztest
