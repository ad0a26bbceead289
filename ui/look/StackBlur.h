#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** Blurs a single-channel image in place with a stack blur: triangular weights 1..r+1..1 over
    2r+1 pixels, edges repeating the border pixel, a horizontal then a vertical pass, each result
    truncated to an integer. The radius is clamped to 1..254; other formats are left alone. */
void stackBlurSingleChannel (juce::Image& image, int radius);
} // namespace cmn
