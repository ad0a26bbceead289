#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{
/** A drawable from SVG bytes (UTF-8, or UTF-16 with a byte-order mark); nullptr unless the
    bytes are XML whose root element is "svg". */
std::unique_ptr<juce::Drawable> createDrawableFromSvg (const void* data, size_t size);

/** A drawable from an embedded SVG resource; nullptr when it cannot be read or parsed. */
std::unique_ptr<juce::Drawable> createDrawableFromResource (int resourceId);

/** A drawable button from an embedded SVG whose opaque black is replaced by the colour of each
    state; without images when the resource cannot be used. It takes no keys: a click on it
    gives them to the editor. */
std::unique_ptr<juce::DrawableButton> createDrawableButton (int resourceId, juce::Colour normal,
                                                            juce::Colour over, juce::Colour down,
                                                            juce::Colour disabled, juce::Colour normalOn);

/** A drawable from an embedded SVG whose top-level elements get the given fill opacity
    (the SVG is left as it is for an opacity of exactly 1). */
std::unique_ptr<juce::Drawable> createDrawableWithOpacity (int resourceId, float opacity);

/** The maker's logo (resource 64008) scaled by the factor; nullptr when it cannot be loaded. */
std::unique_ptr<juce::Drawable> createScaledDrawableFromResource (float scale);
} // namespace cmn
