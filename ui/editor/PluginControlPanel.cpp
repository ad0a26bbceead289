/*
 * Shows parameter controls over a background artwork and turns mouse or touch input into dragging
 * and a context menu. Controls are placed from their image strips when the size changes, and paint
 * keeps a resized copy of the artwork until the pixel size changes. If a PluginControlPanelFrame
 * encloses the panel, it receives presses, drags and double clicks; otherwise the panel tells the
 * editor where its centre has been dragged. The editor may be null, in which case artwork is
 * loaded directly and not through the image keeper.
 */
#include "ui/editor/PluginControlPanel.h"
#include "core/PluginProcessor.h"
#include "ui/editor/EditorImageKeeper.h"
#include "ui/editor/PluginControlPanelFrame.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/BinResManager.h"
#include "ui/look/ControlImageStrip.h"
#include "ui/look/Drawables.h"
#include "ui/look/ImageResize.h"

#include <cmath>

namespace cmn
{
namespace
{
    constexpr int longPressMs = 750;
    constexpr int decemberDecorationId = 64031;
    constexpr int octoberDecorationId = 64032;
}

PluginControlPanel::PluginControlPanel (PluginEditor* editorToUse, const juce::Image& image, float scale)
    : editor (editorToUse),
      scaleFactor (scale)
{
    loadSeasonalDecoration (juce::Time::getCurrentTime());
    setOpaque (false);

    if (editor != nullptr && editor->getPluginProcessor().getViewMode() == 0)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // An image of 400 x 300 at scale 1.5 makes the panel 600 x 450. Without a valid image no size
    // is set here and paint falls back to a flat colour.
    if (image.isValid())
    {
        backgroundImage = image;
        imageWidth = image.getWidth();
        imageHeight = image.getHeight();
        setSize (juce::roundToInt ((float) imageWidth * scaleFactor), juce::roundToInt ((float) imageHeight * scaleFactor));
    }
}

PluginControlPanel::PluginControlPanel (PluginEditor* editorToUse, int imageResourceId, float scale)
    : PluginControlPanel (editorToUse, loadArtwork (editorToUse, imageResourceId), scale)
{
}

juce::Image PluginControlPanel::loadArtwork (PluginEditor* editorToUse, int imageResourceId)
{
    if (editorToUse != nullptr)
        return EditorImageKeeper::of (editorToUse->getPluginProcessor()).getArtwork (imageResourceId);
    return BinResManager::loadImage (imageResourceId);
}

PluginControlPanel::~PluginControlPanel()
{
    // The timer stops first so that no long press opens a menu on a panel being destroyed.
    stopTimer();
    controls.clear();
    seasonalDecoration.reset();
}

ParamControlBase* PluginControlPanel::addControl (std::unique_ptr<ParamControlBase> control)
{
    // The strip stays decoded for the editors opened after this one.
    if (editor != nullptr && control != nullptr)
        if (auto* strip = control->getImageStrip())
            if (auto* current = strip->getCurrentStrip())
                EditorImageKeeper::of (editor->getPluginProcessor()).keepStrip (current->getResourceId());

    // The unique_ptr gives the control up to the list, so the returned pointer carries no
    // ownership. Adding does not place the control; that happens in resized.
    return controls.add (control.release());
}

//==============================================================================
int PluginControlPanel::seasonalDecorationFor (juce::Time localDate)
{
    // Months count from 0; a date the clock cannot give counts as month 0, day 0.
    const auto month = localDate.getMonth();
    const auto day = localDate.getDayOfMonth();
    // With months counted from 0 this is 21 to 31 December, and the next test 21 to 31 October.
    if (month == 11 && day > 20)
        return decemberDecorationId;
    if (month == 9 && day > 20)
        return octoberDecorationId;
    return -1;
}

void PluginControlPanel::loadSeasonalDecoration (juce::Time now)
{
    const auto id = seasonalDecorationFor (now);
    // An id of -1 clears an earlier decoration, so the call can be repeated with another date.
    seasonalDecoration = id >= 0 ? createDrawableFromResource (id) : nullptr;
}

void PluginControlPanel::paintSeasonalDecoration (juce::Graphics& g)
{
    // The 40 x 40 square keeps 2 from the top and right edges: at a width of 400 it spans x from
    // 358 to 398.
    if (seasonalDecoration != nullptr)
        seasonalDecoration->drawWithin (g, { (float) getWidth() - 42.0f, 2.0f, 40.0f, 40.0f },
                                        juce::RectanglePlacement::stretchToFit, 1.0f);
}

bool PluginControlPanel::isTouchInputDevice()
{
    // The first answer holds for the rest of the process, even if the main input device changes
    // later.
    static const bool touch = juce::Desktop::getInstance().getMainMouseSource().isTouch();
    return touch;
}

//==============================================================================
void PluginControlPanel::paint (juce::Graphics& g)
{
    const auto content = getContentBounds();

    // A painter set on the editor can replace the background: true means it has drawn, false lets
    // the default drawing below go on.
    if (editor != nullptr && editor->controlPanelPainter && editor->controlPanelPainter (g, content))
        return;

    if (! backgroundImage.isValid())
    {
        g.setColour (juce::Colour (0xff17212b));
        g.fillRect (content);
        return;
    }

    if (content.isEmpty())
        return;

    // Enlarged by its own transform, the panel draws the full artwork so it stays sharp.
    const auto ownScale = std::sqrt (std::abs (getTransform().getDeterminant()));
    // The determinant is the factor for areas, so its root is the one for lengths: scaling by 1.5
    // both ways gives 2.25 and then 1.5. The absolute value covers mirrored transforms.
    if (ownScale > 1.0f)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (backgroundImage, content.toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    // Otherwise a copy made once for the pixels the content covers (the editor's scale and the
    // screen's included) is put there pixel for pixel: a repaint at 125 % or on a HiDPI screen
    // costs what it costs at 100 %, and the artwork is as sharp.
    auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The negated comparison catches NaN as well as zero and negative scales.
    if (! (pixelScale > 0.0f))
        pixelScale = 1.0f;
    const auto width = juce::roundToInt ((float) content.getWidth() * pixelScale);
    const auto height = juce::roundToInt ((float) content.getHeight() * pixelScale);
    // The keeper is asked only when the pixel size differs from the copy at hand: content of 400 x
    // 300 at a pixel scale of 1.25 needs 500 x 375.
    if (editor != nullptr && (scaledImage.getWidth() != width || scaledImage.getHeight() != height))
        scaledImage = EditorImageKeeper::of (editor->getPluginProcessor()).getResized (backgroundImage, width, height);
    const auto& copy = resizedCopyCached (backgroundImage, scaledImage, width, height);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (copy, content.toFloat(), juce::RectanglePlacement::stretchToFit);
}

void PluginControlPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    for (auto* control : controls)
    {
        // A control without a strip has nothing to derive its place from and gets empty bounds,
        // which keeps it off the screen.
        if (auto* strip = control->getImageStrip())
            control->setBounds (strip->getBoundsInPanel (w, h));
        else
            control->setBounds ({});
    }
}

//==============================================================================
juce::Point<int> PluginControlPanel::centreInTopLevel() const
{
    // The panel itself moves during a drag, so the centre is given in the coordinates of the
    // top-level component; a panel without a parent gives its own.
    const juce::Point<int> centre (getWidth() / 2, getHeight() / 2);
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        return top->getLocalPoint (this, centre);
    return centre;
}

void PluginControlPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);

    // A frame does its own dragging, so the anchor is needed only without one.
    if (auto* frame = findParentComponentOfClass<PluginControlPanelFrame>())
        frame->mouseDown (e.getEventRelativeTo (frame));
    else
        dragAnchor = centreInTopLevel();

    // A finger has no right button, so a press held for 750 ms stands in for it and timerCallback
    // opens the menu.
    if (usesTouchInput())
        startTimer (longPressMs);
    else if (e.mods.isRightButtonDown())
        showContextMenu();
}

void PluginControlPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Travel above 5 pixels makes the touch a drag and cancels the pending menu; less is taken as
    // the finger's jitter.
    if (usesTouchInput() && juce::roundToInt (e.getDistanceFromDragStart()) > 5)
        stopTimer();

    if (e.mods.isRightButtonDown())
        return;

    if (auto* frame = findParentComponentOfClass<PluginControlPanelFrame>())
    {
        frame->mouseDrag (e.getEventRelativeTo (frame));
        return;
    }

    // The editor is told the new centre, not the distance: an anchor of (200, 150) and a move by
    // (30, -10) give (230, 140).
    if (editor != nullptr)
        editor->controlPanelDragged (dragAnchor + e.getOffsetFromDragStart());
}

void PluginControlPanel::mouseUp (const juce::MouseEvent&)
{
    if (! usesTouchInput())
        return;

    // A finger lifted within the 750 ms made a tap, so the pending menu is dropped.
    stopTimer();
    // The lambda captures nothing, so it can still run after this panel has been deleted.
    juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void PluginControlPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* frame = findParentComponentOfClass<PluginControlPanelFrame>())
        frame->mouseDoubleClick (e.getEventRelativeTo (frame));
}

void PluginControlPanel::timerCallback()
{
    // A juce::Timer repeats until stopped; without this the menu would be requested again every
    // 750 ms.
    stopTimer();
    showContextMenu();
}
} // namespace cmn
