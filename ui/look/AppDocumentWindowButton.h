#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A title-bar button of the standalone window that draws its own vector shape on a round
    background: minimise (1), maximise (2) or close (4), the framework's document-window button
    types. The shared look creates it; the window owns it. */
class AppDocumentWindowButton : public juce::Button
{
public:
    /** Builds the button of that type; any other type gets an empty name and no shape. */
    explicit AppDocumentWindowButton (int buttonType);

    /** The shape drawn while the toggle state is off, and while it is on (maximise only differs). */
    const juce::Path& getNormalShape() const noexcept { return normalShape; }
    const juce::Path& getToggledShape() const noexcept { return toggledShape; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppDocumentWindowButton)
};
} // namespace cmn
