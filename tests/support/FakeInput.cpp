#include "support/FakeInput.h"

namespace
{
// Taken before the X headers, whose KeyPress macro hides the framework's class.
const int returnKeyCode = juce::KeyPress::returnKey, spaceKeyCode = juce::KeyPress::spaceKey, tabKeyCode = juce::KeyPress::tabKey;
} // namespace

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace kztest
{
namespace
{
    Display* asDisplay (void* d) { return static_cast<Display*> (d); }
} // namespace

FakeInput::FakeInput()
{
    auto* d = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (d != nullptr && XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor) == 0)
    {
        XCloseDisplay (d);
        d = nullptr;
    }
    display = d;
}

FakeInput::~FakeInput()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void FakeInput::moveTo (juce::Point<int> p)
{
    if (display == nullptr)
        return;
    XTestFakeMotionEvent (asDisplay (display), -1, p.x, p.y, CurrentTime);
    XFlush (asDisplay (display));
}

void FakeInput::pressButton (unsigned int button, unsigned long delayMs)
{
    if (display == nullptr)
        return;
    XTestFakeButtonEvent (asDisplay (display), button, True, delayMs);
    XTestFakeButtonEvent (asDisplay (display), button, False, CurrentTime);
    XFlush (asDisplay (display));
}

void FakeInput::click (juce::Point<int> p)
{
    moveTo (p);
    pressButton (1);
}

void FakeInput::wheel (juce::Point<int> p, bool up)
{
    // The server stamps the notch a few milliseconds on: a slider drops a wheel event of the
    // same millisecond as the one before it as a duplicate.
    moveTo (p);
    pressButton (up ? 4 : 5, 3);
}

void FakeInput::pressKey (int juceKeyCode)
{
    if (display == nullptr)
        return;

    KeySym sym = NoSymbol;
    if (juceKeyCode == returnKeyCode)
        sym = XK_Return;
    else if (juceKeyCode == spaceKeyCode)
        sym = XK_space;
    else if (juceKeyCode == tabKeyCode)
        sym = XK_Tab;
    else if (juceKeyCode >= 'a' && juceKeyCode <= 'z')
        sym = XK_a + (KeySym) (juceKeyCode - 'a');

    const auto code = XKeysymToKeycode (asDisplay (display), sym);
    if (code == 0)
        return;
    XTestFakeKeyEvent (asDisplay (display), code, True, CurrentTime);
    XTestFakeKeyEvent (asDisplay (display), code, False, CurrentTime);
    XFlush (asDisplay (display));
}
} // namespace kztest
