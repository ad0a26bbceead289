#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "support/BuildFolder.h"

namespace kztest
{
/** Paints a component (and its children) into an image of its size at the given scale. */
inline juce::Image paintToImage (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

/** Writes an image as a PNG file of that name under the build's pictures folder; true when written. */
inline bool writePicture (const juce::Image& image, const juce::String& fileName)
{
#ifdef KZ_PICTURES_IN_BUILD
    const auto folder = inBuild (KZ_PICTURES_IN_BUILD);
    folder.createDirectory();
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
#else
    juce::ignoreUnused (image, fileName);
    return false;
#endif
}

/** What the X server shows of a component's window (its own peer), OpenGL drawing included:
    a screenshot of the real window. A null image without a window or a display, or while the
    window is not on the screen yet. */
juce::Image grabWindow (juce::Component& component);

/** What the X server shows at one place of a component's window (as grabWindow shows it there):
    reads that pixel only, for tests that watch a spot. Transparent where grabWindow gives a null
    image or the place lies outside the window. */
juce::Colour grabWindowPixel (juce::Component& component, juce::Point<int> place);
} // namespace kztest
