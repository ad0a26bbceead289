#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** A row of a properties panel: its name on the left and a control in the right half (or
    across the whole row when the label is hidden). Rows can copy themselves for the settings
    search, and the section tells the first and last row which corners of their highlight to
    round. */
class PropertiesPanelProperty : public juce::PropertyComponent
{
public:
    PropertiesPanelProperty (const juce::String& name, int rowHeight = 32);
    ~PropertiesPanelProperty() override;

    /** Nothing to refresh: every row kind reads its data when it paints. */
    void refresh() override {}

    /** A new row of the same kind bound to the same data, or nullptr when the row has no copy. */
    virtual std::unique_ptr<PropertiesPanelProperty> clone() = 0;

    /** Stores which corners of the row's highlight are rounded and repaints. */
    virtual void setRoundedCorners (bool shouldRoundTop, bool shouldRoundBottom);

    /** The part of the row that holds the control: the right half, or all of it with the label hidden. */
    juce::Rectangle<int> getControlArea() const;

    bool hideLabel = false;
    bool roundTop = false;
    bool roundBottom = false;

protected:
    /** The look's label at 85 % of the row's height; nothing with the label hidden. */
    void paintLabel (juce::Graphics&);

    /** The control area as a rounded rectangle of radius 8 whose right-hand corners follow the flags. */
    juce::Path getControlHighlight() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesPanelProperty)
};

/** A rectangle with corners of the given radius rounded only where the flags say. */
juce::Path makePartlyRoundedRectangle (juce::Rectangle<float> area, float radius, bool topLeft, bool topRight,
                                       bool bottomLeft, bool bottomRight);
} // namespace cmn
