#pragma once

#include "ui/look/KvLook.h"

#include <functional>
#include <vector>

namespace kztest
{
/** The control sheet: one picture per theme of every widget and popup the look draws
    (build/pictures/controls-<theme>.png), so anyone can look at the look.

    Any test source adds its own tiles with a static registration:

        static const kztest::SheetTile knobTile { "Controls", "Rotary knob", { 80, 90 },
            [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int> area) { ... } };

    A tile paints into area (its own origin at 0, 0; the context is clipped to it) with the
    look of the sheet's theme, which is also the default look and has applied the theme, so
    looks derived from cmn::LookWithCurrentTheme take the same theme. Tiles of one section are
    shown together, in the order they were registered. */
struct SheetTile
{
    using Painter = std::function<void (juce::Graphics&, cmn::KvLook&, juce::Rectangle<int>)>;

    SheetTile (juce::String section, juce::String title, juce::Point<int> size, Painter painter);

    juce::String section, title;
    juce::Point<int> size;
    Painter paint;
};

/** Every registered tile, sections in their order of first registration. */
std::vector<const SheetTile*> getSheetTiles();

/** Paints the sheet with the look: a title, then each section's tiles flowed into rows. */
juce::Image paintControlSheet (cmn::KvLook& look, const juce::String& title);

/** Paints a component (and its children) at the top-left of the context with the look, then
    detaches the look again. */
void paintComponent (juce::Graphics& g, cmn::KvLook& look, juce::Component& component);
} // namespace kztest
