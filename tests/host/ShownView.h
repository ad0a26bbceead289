#pragma once

#include "host/LoadedPlugin.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "support/XInput.h"
#include "ui/look/ColourTable.h"

#include <cstdlib>
#include <utility>

namespace kztest
{
/** Clicks the item at this place of the screen of a popup menu seen showing. The framework's
    menus let no release choose in their first 250 ms (the release of the click that opened one
    must not), counted from the menu's making, before it showed: a click that came sooner would
    leave the menu open. Nothing shows when that time is over, so it is waited out. */
inline void clickPopupMenuItem (XInput& input, juce::Point<int> itemOnScreen)
{
    runMessageLoopFor (300);
    input.click (itemOnScreen);
}

/** The compact view (869 x 510) in a host window as a user sees and drives it: its places on
    the screen, what it shows there, and a wait until it has handled the events sent so far. */
struct ShownView
{
    ShownView (HostWindow& h, XInput& i) : host (h), input (i) {}

    static juce::Colour themeColour (ThemeColourId key)
    {
        return juce::Colour::fromString (cmn::ThemeColourTable::find (key)->defaultColour);
    }

    static bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) < 24;
    }

    /** A place of the view on the screen. */
    juce::Point<int> onScreen (juce::Point<int> p) const { return host.window.getContentComponent()->getScreenPosition() + p; }

    /** Where a place of the view is in the host window's pictures. */
    juce::Point<int> inWindow (juce::Point<int> p) const { return host.window.getLocalPoint (host.window.getContentComponent(), p); }

    /** The colour the window shows at a place of its picture (the view sits inside the window's
        border: places of the view go through inWindow first). */
    juce::Colour shownAt (juce::Point<int> p) const { return grabWindowPixel (host.window, p); }

    /** Whether the preset selector wears its accent ring (it holds the keys): its left edge,
        half-way down, in the ring's colour. */
    bool ringShows() const { return near (shownAt ({ 320, 16 }), themeColour (ThemeColourId::toolbarActiveText)); }

    /** The tone knob's value bubble, shown from a click on it until a while after, covers
        this point of the face. */
    bool toneBubbleShows() const { return shownAt ({ 406, 86 }).getRed() < 80; }

    /** Whether a toolbar button shows the pointer's hover. */
    bool hovered (juce::Point<int> spot) const { return near (shownAt (spot), themeColour (ThemeColourId::toolbarHover)); }

    /** The plug-in takes the X server's events in order: once the pointer's hover shows on the
        main-menu button, what came before has been handled, and once it has moved on to the
        scale button also what that handling posted. A hover changes nothing else. */
    bool settle() const
    {
        const juce::Point<int> menuSpot (21, 16), scaleSpot (699, 16);
        for (const auto& [toSpot, fromSpot] : { std::pair (menuSpot, scaleSpot), std::pair (scaleSpot, menuSpot) })
        {
            const auto to = toSpot, from = fromSpot; // a lambda may not capture a structured binding before C++20
            input.moveTo (onScreen (to));
            if (! runMessageLoopUntil ([&] { return hovered (to) && ! hovered (from); }))
                return false;
        }
        return true;
    }

    /** Clicks an item of a popup menu seen showing (see clickPopupMenuItem). */
    void clickMenuItem (juce::Point<int> item) const { clickPopupMenuItem (input, onScreen (item)); }

    /** Types lower-case letters, digits and blanks. */
    void type (const char* text) const
    {
        for (auto* c = text; *c != 0; ++c)
            input.pressKey ((unsigned long) *c); // their key symbols are their codes
    }

    HostWindow& host;
    XInput& input;
};
} // namespace kztest
