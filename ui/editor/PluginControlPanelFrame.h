#pragma once

#include "platform/DelayedCall.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{
class PluginEditor;

/** The full view's movable, collapsible frame around a control panel: a drop shadow, a title
    bar with a decoration and an "Expand"/"Collapse" button, and, while minimised, the product
    logo in place of the panel. The minimised state is kept in the UI state as "ctrl.min". */
class PluginControlPanelFrame : public juce::Component
{
public:
    /** The title bar's button: a label and a chevron, toggling the frame's minimised state. */
    class CollapseButton : public juce::TextButton
    {
    public:
        explicit CollapseButton (PluginControlPanelFrame& owner);
        ~CollapseButton() override;

        /** Two heights plus the wider label, in the look's label font. */
        int getIdealWidth (int height);
        void setMinimised (bool shouldBeMinimised) noexcept { minimised = shouldBeMinimised; }
        bool isMinimised() const noexcept { return minimised; }
        /** The label shown now: "Expand" while minimised, else "Collapse". */
        juce::String getLabel() const { return minimised ? labels[0] : labels[1]; }

        void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    private:
        juce::Font labelFont();

        const juce::String labels[2] { "Expand", "Collapse" };
        PluginControlPanelFrame& frame;
        bool minimised = false;
        std::unique_ptr<juce::Drawable> expandedIcon, minimisedIcon;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollapseButton)
    };

    static constexpr int headerHeight = 20;

    PluginControlPanelFrame (PluginEditor* editor, juce::Component* controlPanel);
    ~PluginControlPanelFrame() override;

    /** Hides or shows the panel, stores "ctrl.min", resizes keeping the right edge and reports
        the new centre to the editor while showing. */
    void setMinimised (bool shouldBeMinimised);
    bool isMinimised() const noexcept { return minimised; }

    virtual int getMinimisedWidth() { return 120; }
    virtual int getMinimisedHeight() { return 100; }

    CollapseButton& getCollapseButton() noexcept { return *collapseButton; }
    juce::Component* getControlPanel() const noexcept { return controlPanel.getComponent(); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::Point<int> centreInTopLevel() const;

    PluginEditor* editor;
    juce::Component::SafePointer<juce::Component> controlPanel; // owned by the editor
    std::unique_ptr<CollapseButton> collapseButton;
    bool minimised = false;
    juce::Point<int> dragAnchor;
    std::unique_ptr<juce::Drawable> headerDecoration;
    juce::Image logo, scaledLogo;
    kvb::DelayedCall focusLater;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanelFrame)
};
} // namespace cmn
