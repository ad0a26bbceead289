#pragma once

#include "ui/controls/ParamControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{
class PluginEditor;

/** Base of every control panel the editor shows: paints its artwork scaled by a fixed factor
    (resized once per size and cached), owns its parameter controls and places them by their
    strips' relative rectangles, shows a seasonal decoration late in October and December, and
    turns mouse and touch gestures into a drag report to the editor or a context-menu request. */
class PluginControlPanel : public juce::Component,
                           private juce::Timer
{
public:
    /** The panel takes the image's size times the scale (rounded); without an image the size
        is left alone. */
    PluginControlPanel (PluginEditor* editor, const juce::Image& image, float scale);
    /** Loads the image of a product resource (a negative or unknown id gives none). */
    PluginControlPanel (PluginEditor* editor, int imageResourceId, float scale);

    /** The artwork of a resource id, decoded once for the editors of the editor's processor. */
    static juce::Image loadArtwork (PluginEditor* editor, int imageResourceId);
    ~PluginControlPanel() override;

    //==============================================================================
    /** Builds the parameter controls; the editor calls it once after construction. */
    virtual void createControls() = 0;
    /** Called on a right click or a touch long press. */
    virtual void showContextMenu() = 0;
    /** The editor shows its status bar only when its control panel answers true. */
    virtual bool wantsStatusBar() { return true; }
    /** Extra space the editor keeps above the panel. */
    virtual int getTopMargin() { return 0; }
    /** The rectangle that receives the artwork. */
    virtual juce::Rectangle<int> getContentBounds() { return getLocalBounds(); }

    //==============================================================================
    PluginEditor* getEditor() const noexcept { return editor; }
    float getScaleFactor() const noexcept { return scaleFactor; }
    juce::Point<int> getImageSize() const noexcept { return { imageWidth, imageHeight }; }
    /** The cached copy of the artwork at the content size, once painted. */
    const juce::Image& getScaledImage() const noexcept { return scaledImage; }
    /** The panel centre in top-level coordinates at the last mouse-down. */
    juce::Point<int> getDragAnchor() const noexcept { return dragAnchor; }

    int getNumControls() const noexcept { return controls.size(); }
    ParamControlBase* getControl (int index) const noexcept { return controls[index]; }

    /** The seasonal decoration's resource for a local date: December after the 20th gives
        64031, October after the 20th 64032, any other date -1. */
    static int seasonalDecorationFor (juce::Time localDate);
    /** Loads the decoration of that date (or none); the constructor does it for now. */
    void loadSeasonalDecoration (juce::Time now);
    juce::Drawable* getSeasonalDecoration() const noexcept { return seasonalDecoration.get(); }

    /** True when the desktop's main input is a touch screen (decided once per process). */
    static bool isTouchInputDevice();

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    /** Whether gestures use the touch rules (long press for the context menu). */
    virtual bool usesTouchInput() const { return isTouchInputDevice(); }

    /** Adds a control to the owned list (placed by its strip on layout). */
    ParamControlBase* addControl (std::unique_ptr<ParamControlBase> control);
    /** Draws the seasonal decoration, if any, stretched into the top-right 40 x 40. */
    void paintSeasonalDecoration (juce::Graphics&);

    PluginEditor* editor;

private:
    void timerCallback() override;
    juce::Point<int> centreInTopLevel() const;

    juce::Point<int> dragAnchor;
    juce::Image backgroundImage;
    juce::Image scaledImage;
    int imageWidth = 0, imageHeight = 0;
    float scaleFactor;
    juce::OwnedArray<ParamControlBase> controls;
    std::unique_ptr<juce::Drawable> seasonalDecoration;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanel)
};
} // namespace cmn
