#pragma once

#include "support/Pictures.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace kztest
{
/** The brightness (sum of red, green and blue) at the LED's centre in what the window shows:
    the pedal face sits at (253, 29) under the 32-pixel toolbar, the LED at (288, 248, 31, 31) on it.
    -1 while the window shows nothing yet. */
inline int ledBrightness (juce::Component& window)
{
    const auto c = grabWindowPixel (window, { 253 + 288 + 15, 32 + 29 + 248 + 15 });
    if (c.isTransparent())
        return -1;
    return c.getRed() + c.getGreen() + c.getBlue();
}
} // namespace kztest
