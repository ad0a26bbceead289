#pragma once

#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{
/** The system's look-and-feel: the framework's fourth-generation look with the system's own
    drawing of popups, tooltips, controls and window decorations, and the current theme's
    colours set as colour ids numbered by ThemeColourId.

    One instance per process is shared through a weak cache (getSharedInstance); each editor
    keeps a strong reference and installs it as the framework's default look. */
class KvLook : public juce::LookAndFeel_V4
{
public:
    /** Builds the framework look and takes the shared font set. */
    KvLook();
    ~KvLook() override;

    /** The process-wide look, created when no live instance exists. Any thread. */
    static std::shared_ptr<KvLook> getSharedInstance();

    /** The process-wide look as a plain pointer; valid only while some other holder (an editor)
        keeps it alive. */
    static KvLook* getShared();

    /** The look's colour for a theme key. */
    juce::Colour getThemeColour (ThemeColourId key) const { return findColour ((int) key); }

    /** A component's colour for a theme key: its own colour when set, else its look's. */
    static juce::Colour getThemeColour (const juce::Component& component, ThemeColourId key)
    {
        return component.findColour ((int) key);
    }

    /** The font set this look keeps alive. */
    Fonts& getFonts() const noexcept { return *fonts; }

private:
    std::shared_ptr<Fonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvLook)
};
} // namespace cmn
