#pragma once

#include "ui/look/LookWithCurrentTheme.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>

namespace kztest
{
/** A look with one of the built-in themes applied, independent of the process-wide look.
    Leaves the process-wide current theme name as it found it. */
inline std::unique_ptr<cmn::KvLook> makeThemedLook (const juce::String& themeName = "Default")
{
    auto look = std::make_unique<cmn::KvLook>();
    const auto previousName = cmn::LookWithCurrentTheme::currentThemeName;
    cmn::LookWithCurrentTheme::applyTheme (*look, cmn::LookWithCurrentTheme::createDefaultThemes()
                                                      .getChildWithProperty ("theme_name", themeName));
    cmn::LookWithCurrentTheme::currentThemeName = previousName;
    return look;
}

/** A cleared ARGB image of the size, painted by the function with the software renderer. */
inline juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** True when every channel of the two colours differs by at most the tolerance. */
inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

/** The contrast ratio of two opaque colours by their relative luminance (1 to 21), as the web's
    accessibility guidelines measure it; ordinary text needs 4.5. */
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 channel)
        {
            const auto v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    if (isNear (actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** The half-open runs [start, end) of pixels in a row for which the test holds, left to right. */
inline std::vector<juce::Range<int>> runsInRow (const juce::Image& image, int y, int fromX, int toX,
                                               const std::function<bool (juce::Colour)>& test)
{
    std::vector<juce::Range<int>> runs;
    int start = -1;
    for (int x = fromX; x <= toX; ++x)
    {
        const bool inside = x < toX && test (image.getPixelAt (x, y));
        if (inside && start < 0)
            start = x;
        else if (! inside && start >= 0)
        {
            runs.push_back ({ start, x });
            start = -1;
        }
    }
    return runs;
}

/** Bounds of the pixels that differ between two images of one size. */
inline juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> bounds;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}
} // namespace kztest
