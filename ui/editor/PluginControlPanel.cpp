#include "ui/editor/PluginControlPanel.h"
#include "core/PluginProcessor.h"
#include "ui/editor/PluginControlPanelFrame.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/BinResManager.h"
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

    if (image.isValid())
    {
        backgroundImage = image;
        imageWidth = image.getWidth();
        imageHeight = image.getHeight();
        setSize (juce::roundToInt ((float) imageWidth * scaleFactor), juce::roundToInt ((float) imageHeight * scaleFactor));
    }
}

PluginControlPanel::PluginControlPanel (PluginEditor* editorToUse, int imageResourceId, float scale)
    : PluginControlPanel (editorToUse, BinResManager::loadImage (imageResourceId), scale)
{
}

PluginControlPanel::~PluginControlPanel()
{
    stopTimer();
    controls.clear();
    seasonalDecoration.reset();
}

ParamControlBase* PluginControlPanel::addControl (std::unique_ptr<ParamControlBase> control)
{
    return controls.add (control.release());
}

//==============================================================================
int PluginControlPanel::seasonalDecorationFor (juce::Time localDate)
{
    // Months count from 0; a date the clock cannot give counts as month 0, day 0.
    const auto month = localDate.getMonth();
    const auto day = localDate.getDayOfMonth();
    if (month == 11 && day > 20)
        return decemberDecorationId;
    if (month == 9 && day > 20)
        return octoberDecorationId;
    return -1;
}

void PluginControlPanel::loadSeasonalDecoration (juce::Time now)
{
    const auto id = seasonalDecorationFor (now);
    seasonalDecoration = id >= 0 ? createDrawableFromResource (id) : nullptr;
}

void PluginControlPanel::paintSeasonalDecoration (juce::Graphics& g)
{
    if (seasonalDecoration != nullptr)
        seasonalDecoration->drawWithin (g, { (float) getWidth() - 42.0f, 2.0f, 40.0f, 40.0f },
                                        juce::RectanglePlacement::stretchToFit, 1.0f);
}

bool PluginControlPanel::isTouchInputDevice()
{
    static const bool touch = juce::Desktop::getInstance().getMainMouseSource().isTouch();
    return touch;
}

//==============================================================================
void PluginControlPanel::paint (juce::Graphics& g)
{
    const auto content = getContentBounds();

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

    // The scale the panel is drawn at: an enlarged panel draws the full artwork so it stays
    // sharp; otherwise a copy made once for the content size is drawn pixel for pixel.
    const auto drawnScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (drawnScale > 1.0f)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (backgroundImage, content.toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    g.drawImage (resizedCopyCached (backgroundImage, scaledImage, content.getWidth(), content.getHeight()),
                 content.toFloat(), juce::RectanglePlacement::stretchToFit);
}

void PluginControlPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    for (auto* control : controls)
    {
        if (auto* strip = control->getImageStrip())
            control->setBounds (strip->getBoundsInPanel (w, h));
        else
            control->setBounds ({});
    }
}

//==============================================================================
juce::Point<int> PluginControlPanel::centreInTopLevel() const
{
    const juce::Point<int> centre (getWidth() / 2, getHeight() / 2);
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        return top->getLocalPoint (this, centre);
    return centre;
}

void PluginControlPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);

    if (auto* frame = findParentComponentOfClass<PluginControlPanelFrame>())
        frame->mouseDown (e.getEventRelativeTo (frame));
    else
        dragAnchor = centreInTopLevel();

    if (usesTouchInput())
        startTimer (longPressMs);
    else if (e.mods.isRightButtonDown())
        showContextMenu();
}

void PluginControlPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (usesTouchInput() && juce::roundToInt (e.getDistanceFromDragStart()) > 5)
        stopTimer();

    if (e.mods.isRightButtonDown())
        return;

    if (auto* frame = findParentComponentOfClass<PluginControlPanelFrame>())
    {
        frame->mouseDrag (e.getEventRelativeTo (frame));
        return;
    }

    if (editor != nullptr)
        editor->controlPanelDragged (dragAnchor + e.getOffsetFromDragStart());
}

void PluginControlPanel::mouseUp (const juce::MouseEvent&)
{
    if (! usesTouchInput())
        return;

    stopTimer();
    juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void PluginControlPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* frame = findParentComponentOfClass<PluginControlPanelFrame>())
        frame->mouseDoubleClick (e.getEventRelativeTo (frame));
}

void PluginControlPanel::timerCallback()
{
    stopTimer();
    showContextMenu();
}
} // namespace cmn
