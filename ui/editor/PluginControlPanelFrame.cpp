/*
 * Draws a title bar and drop shadow around a control panel and switches it between an expanded and
 * a minimised size. The collapse button, a double-click and the editor's keys all end in
 * setMinimised(), which stores the state, picks the new size and lets resized() place the button
 * and the panel. A drag does not move the frame from here: mouseDown() notes an anchor and
 * mouseDrag() reports the wanted centre to the editor. The editor and the panel are only referred
 * to, never owned, and either may be null.
 */
#include "ui/editor/PluginControlPanelFrame.h"
#include "core/PluginProcessor.h"
#include "core/PluginStateManager.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/BinResManager.h"
#include "ui/look/Drawables.h"
#include "ui/look/ImageResize.h"
#include "ui/look/StackShadow.h"

namespace cmn
{
namespace
{
    const juce::Identifier minimisedKey { "ctrl.min" };
    constexpr int shadowMargin = 4;

    // Turns the black parts of a drawable white, to show on the dark title bar. A resource that
    // yields no drawable gives null, which paintButton() handles by leaving the icon out.
    std::unique_ptr<juce::Drawable> whiteIcon (int resourceId)
    {
        auto drawable = createDrawableFromResource (resourceId);
        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::black, juce::Colours::white);
        return drawable;
    }
}

//==============================================================================
PluginControlPanelFrame::CollapseButton::CollapseButton (PluginControlPanelFrame& owner)
    : frame (owner),
      expandedIcon (whiteIcon (64009)),
      minimisedIcon (whiteIcon (64010))
{
    setButtonText (labels[1]);
    setWantsKeyboardFocus (false); // no focus is drawn
    // The frame holds the state that counts. The button's own flag is only a copy, which
    // setMinimised() sets on the way back.
    onClick = [this] { frame.setMinimised (! frame.isMinimised()); };
}

PluginControlPanelFrame::CollapseButton::~CollapseButton() = default;

juce::Font PluginControlPanelFrame::CollapseButton::labelFont()
{
    juce::Label label;
    return getLookAndFeel().getLabelFont (label);
}

int PluginControlPanelFrame::CollapseButton::getIdealWidth (int height)
{
    const auto font = labelFont();
    const auto widest = juce::jmax (font.getStringWidthFloat (labels[0]), font.getStringWidthFloat (labels[1]));
    // Taking the wider of the two labels keeps the width the same in both states, so toggling does
    // not shift the button's left edge. The text width is rounded up so that no fraction of a
    // pixel is cut.
    return 2 * height + (int) std::ceil (widest);
}

void PluginControlPanelFrame::CollapseButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // The measures below follow from d. At a height of 20, d is 12, which gives an icon side of 7,
    // a gap of 8 after the label and a left margin of 10. Heights under 8 give 0, not a negative
    // size.
    const auto d = juce::jmax (0, getHeight() - 8);
    const auto label = getLabel();
    auto* icon = minimised ? minimisedIcon.get() : expandedIcon.get();
    const auto iconSide = icon != nullptr ? d * 3 / 5 : 0;
    const auto font = labelFont();
    const auto labelWidth = (int) std::ceil (font.getStringWidthFloat (label)) + (2 * d) / 3;

    // Label and icon centred together right of the margin.
    const auto margin = d / 2 + 4;
    const auto areaWidth = juce::jmax (0, getWidth() - margin);
    // When label and icon are wider than the area, the difference is negative and the pair sticks
    // out evenly on both sides.
    auto x = margin + (areaWidth - (labelWidth + iconSide)) / 2;
    const auto alpha = isDown ? 1.0f : (isHighlighted ? 0.75f : 0.5f);

    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.drawText (label, x, 0, labelWidth, getHeight(), juce::Justification::centredLeft, false);
    x += labelWidth;

    if (icon != nullptr && iconSide > 0)
        icon->drawWithin (g, { (float) x, (float) (getHeight() - iconSide) / 2.0f, (float) iconSide, (float) iconSide },
                          juce::RectanglePlacement::centred, alpha);
}

//==============================================================================
PluginControlPanelFrame::PluginControlPanelFrame (PluginEditor* editorToUse, juce::Component* panel)
    : editor (editorToUse),
      controlPanel (panel)
{
    // The shadow's margin at the right and bottom lets the components behind show through, so they
    // have to be painted too.
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (controlPanel != nullptr)
        addAndMakeVisible (*controlPanel);

    // The button must exist before setMinimised() below, which uses it without a null check, as
    // resized() does.
    collapseButton = std::make_unique<CollapseButton> (*this);
    addAndMakeVisible (*collapseButton);

    headerDecoration = createDrawableFromResource (64011);
    if (editor != nullptr)
        logo = BinResManager::loadImage (editor->getLogoImageId());

    // Gives the frame its first size from the stored state; without an editor it starts expanded.
    // Nothing is reported to the editor yet, since the frame is not showing.
    setMinimised (editor != nullptr && editor->getPluginProcessor().getStateManager().getUIState().getBool (minimisedKey, false));

    // The editor's Ctrl+Up and Ctrl+Down reach it once it has the focus.
    focusLater.callAfter (1000, [this]
                          {
                              if (editor != nullptr && editor->isShowing())
                                  editor->grabKeyboardFocus();
                          });
}

// Takes the frame out of its parent first, then lets go of the panel. The parent check leaves a
// panel alone that has moved to another component in the meantime, and the pointer is null if the
// panel has already been deleted.
PluginControlPanelFrame::~PluginControlPanelFrame()
{
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    // The hosted panel belongs to the editor.
    if (controlPanel != nullptr && controlPanel->getParentComponent() == this)
        removeChildComponent (controlPanel.getComponent());
    logo = {};
    scaledLogo = {};
    headerDecoration.reset();
    collapseButton.reset();
}

juce::Point<int> PluginControlPanelFrame::centreInTopLevel() const
{
    const juce::Point<int> centre (getWidth() / 2, getHeight() / 2);
    // With no parent the frame is its own top-level component, and its local centre is returned
    // unconverted.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        return top->getLocalPoint (this, centre);
    return centre;
}

void PluginControlPanelFrame::setMinimised (bool shouldBeMinimised)
{
    minimised = shouldBeMinimised;
    if (editor != nullptr)
        editor->getPluginProcessor().getStateManager().setUIStateValue (minimisedKey, minimised);

    if (controlPanel != nullptr)
        controlPanel->setVisible (! minimised);

    // Taken before the bounds change, so it holds the centre of the old size. The next mouseDown()
    // sets it afresh.
    dragAnchor = centreInTopLevel();

    int w = 0, h = 0;
    if (minimised)
    {
        // With the default sizes this is the larger of 120 + 4 = 124 and 40 + 40 plus the label's
        // width, so a label wider than 44 widens the frame. The height is 100 + 20 + 4 = 124.
        w = juce::jmax (getMinimisedWidth() + shadowMargin, collapseButton->getIdealWidth (headerHeight) + 40);
        h = getMinimisedHeight() + headerHeight + shadowMargin;
    }
    else
    {
        w = (controlPanel != nullptr ? controlPanel->getWidth() : 0) + shadowMargin;
        h = headerHeight + (controlPanel != nullptr ? controlPanel->getHeight() : 0) + shadowMargin;
    }

    // Keeps the right edge, where the button sits. A frame at x 100 and 604 wide ends at 704;
    // minimised to 124 it starts at 580. The change of size calls resized().
    setBounds (getRight() - w, getY(), w, h);
    collapseButton->setMinimised (minimised);
    collapseButton->repaint();

    if (editor != nullptr && isVisible() && isShowing())
        editor->controlPanelDragged (centreInTopLevel());
}

void PluginControlPanelFrame::resized()
{
    const auto w = getWidth();
    const auto h = juce::jmin (getHeight(), headerHeight);
    // Leaves a strip as wide as the header is high free at the right: a width of 604 puts the
    // button's right edge at 584. A narrow frame shrinks the button instead of giving it a
    // negative x.
    const auto right = w - juce::jmin (w, headerHeight);
    const auto buttonWidth = juce::jmin (collapseButton->getIdealWidth (h), right);
    collapseButton->setBounds (right - buttonWidth, 0, buttonWidth, h);

    if (controlPanel != nullptr)
        controlPanel->setTopLeftPosition (0, h);
}

void PluginControlPanelFrame::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    juce::Path outline;
    outline.addRectangle (0.0f, 0.0f, (float) juce::jmax (0, w - shadowMargin), (float) juce::jmax (0, h - shadowMargin));
    StackShadow::drawShadow (StackShadow::keyForName ("ctrl_panel_frame"), g, outline, juce::Colour (0x66000000), 19, { 2, 2 });

    // The header gives way when the frame is lower than header and margin together: a height of 15
    // leaves 11, and the result is never negative.
    const auto header = juce::jmin (h - juce::jmin (h, shadowMargin), headerHeight);
    g.setColour (juce::Colour (0xff2c353e));
    g.fillRect (0, 0, w - juce::jmin (w, shadowMargin), header);

    if (headerDecoration != nullptr)
    {
        const auto side = (float) juce::jmax (0, header - 8);
        headerDecoration->drawWithin (g, { 4.0f, 4.0f, side, side }, juce::RectanglePlacement::centred, 0.5f);
    }

    // While expanded, the hosted panel covers the body, so nothing more is drawn here.
    if (! minimised)
        return;

    const juce::Rectangle<int> body (0, header, w - shadowMargin, h - shadowMargin - header);
    g.setColour (juce::Colour (0xff17212b));
    g.fillRect (body);

    // The logo's square keeps 10 pixels free on each side of the shorter dimension: a body of 120
    // by 100 gives 80.
    const auto side = juce::jmin (juce::jmax (0, body.getWidth() - 20), juce::jmax (0, body.getHeight() - 20));
    if (! logo.isValid() || side <= 0)
        return;
    g.drawImage (resizedCopyCached (logo, scaledLogo, side, side), body.withSizeKeepingCentre (side, side).toFloat());
}

void PluginControlPanelFrame::mouseDown (const juce::MouseEvent&)
{
    // Brings the frame above its siblings without taking the keyboard focus.
    toFront (false);
    dragAnchor = centreInTopLevel();
}

void PluginControlPanelFrame::mouseDrag (const juce::MouseEvent& e)
{
    if (editor == nullptr || editor->getPluginProcessor().getViewMode() > 0 || e.mods.isRightButtonDown())
        return;
    // The offset counts from the press, not from the last event, so the anchor has to stay put
    // during the drag. An anchor of (300, 100) and an offset of (20, 5) report (320, 105).
    editor->controlPanelDragged (dragAnchor + e.getOffsetFromDragStart());
}

void PluginControlPanelFrame::mouseDoubleClick (const juce::MouseEvent&)
{
    setMinimised (! minimised);
}
} // namespace cmn
