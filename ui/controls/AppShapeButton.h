#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A round button that shows a shape (by default a close cross) on a disc in the theme's hover
    colour. The shape dims while the button is pressed or disabled. */
class AppShapeButton : public juce::Button
{
public:
    /** A close button: the cross shape, named and tooltipped "close". */
    AppShapeButton();
    ~AppShapeButton() override;

    /** The shape shown while the toggle state is off, and the one shown while it is on; each is
        fitted into the middle of the disc. */
    void setShapes (const juce::Path& normal, const juce::Path& toggledOn);

    /** The shape's opacity, 1.0 at construction. */
    void setShapeOpacity (float opacity);
    float getShapeOpacity() const noexcept { return shapeOpacity; }

protected:
    using juce::Button::clicked;
    /** Drops the hover look: the click usually closes the owner, which may be shown again later. */
    void clicked() override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    juce::Path shape, toggledOnShape;
    float shapeOpacity = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppShapeButton)
};
} // namespace cmn
