/*
 * Slides a panel in and out over its parent, with an overlay behind it that dims the parent and
 * closes the panel on a press. setPanelVisible() stores the wanted state in shown and moves the
 * panel to getTargetBounds(); changeListenerCallback() finishes the slide, animated or not, by
 * reporting it, hiding a closed panel and fitting the overlay. The overlay is a child of the same
 * parent, so setParent() moves it along and raises the panel above it. A drag moves the panel
 * directly, and its release goes through setPanelVisible() again.
 */
#include "ui/editor/PluginSidePanel.h"
#include "ui/controls/DismissButton.h"
#include "ui/look/Fonts.h"

namespace cmn
{
//==============================================================================
PluginSidePanel::DismissComponent::DismissComponent (PluginSidePanel& owner)
    : panel (owner)
{
    // The panel's moves reach update() through this listener, so the overlay follows a slide or a
    // drag step by step.
    panel.addComponentListener (this);
}

PluginSidePanel::DismissComponent::~DismissComponent()
{
    panel.removeComponentListener (this);
}

void PluginSidePanel::DismissComponent::update (bool force)
{
    auto* covered = getParentComponent();
    if (covered == nullptr)
        return;

    // Both rectangles are in the parent's coordinates. A left panel 250 wide that is out spans x
    // -250 to 0 and overlaps nothing, so the overlay gets empty bounds and leaves clicks to the
    // parent.
    const auto panelArea = panel.getBoundsInParent().getIntersection (covered->getLocalBounds());
    if (! panelArea.isEmpty() || force)
        setBounds (covered->getLocalBounds());
    else
        setBounds ({});
}

void PluginSidePanel::DismissComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 128));
}

void PluginSidePanel::DismissComponent::mouseDown (const juce::MouseEvent&)
{
    panel.setPanelVisible (false);
}

//==============================================================================
PluginSidePanel::PluginSidePanel (const juce::String& title)
    : titleLabel ("titleLabel", title)
{
    lookAndFeelChanged();

    dismissButton = std::make_unique<DismissButton>();
    dismissButton->setTooltip ("Dismiss");
    dismissButton->setWantsKeyboardFocus (false);
    dismissButton->setAlwaysOnTop (true);
    dismissButton->onClick = [this] { setPanelVisible (false); };
    addAndMakeVisible (*dismissButton);
    addAndMakeVisible (titleLabel);

    // There is no parent yet, so this creates the overlay without showing it; setParent() adds it
    // to the parent later.
    setDismissOnClickOutside (dismissOnClickOutside);

    juce::Desktop::getInstance().addGlobalMouseListener (&globalMouseListener);
    juce::Desktop::getInstance().getAnimator().addChangeListener (this);

    setOpaque (false);
    setVisible (false);
    setAlwaysOnTop (true);
    // Keys only while shown: the editor starts with the panel out of sight but not hidden.
    setWantsKeyboardFocus (false);
}

PluginSidePanel::~PluginSidePanel()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (&globalMouseListener);
    juce::Desktop::getInstance().getAnimator().removeChangeListener (this);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);

    if (parent != nullptr)
        parent->removeComponentListener (this);

    // The overlay's destructor calls back into this panel, so it goes while the panel is still
    // whole.
    dismissOverlay.reset();
    dismissButton.reset();
    content.reset();
    header.reset();
}

juce::Button* PluginSidePanel::getDismissButton() const noexcept
{
    return dismissButton.get();
}

//==============================================================================
juce::Rectangle<int> PluginSidePanel::getTargetBounds (bool forShown) const
{
    const auto p = parent != nullptr ? parent->getWidth() : 0;
    const auto q = parent != nullptr ? parent->getHeight() : 0;
    const auto w = panelWidth;

    // In a parent of 800 by 600, a right panel 250 wide is shown at x 550 and hidden at 800; a
    // left one is shown at 0 and hidden at -250. A parent 200 wide narrows the shown panel to 200.
    if (forShown)
        return onLeft ? juce::Rectangle<int> (0, 0, juce::jmin (p, w), q)
                      : juce::Rectangle<int> (p - juce::jmin (p, w), 0, juce::jmin (p, w), q);

    return onLeft ? juce::Rectangle<int> (-w, 0, w, q) : juce::Rectangle<int> (p, 0, w, q);
}

void PluginSidePanel::setPanelVisible (bool show)
{
    if (parent == nullptr)
        return;

    // Set before anything moves: a parent resize and the end of the slide read it to choose the
    // bounds and the visibility.
    shown = show;
    setWantsKeyboardFocus (shown);
    const auto target = getTargetBounds (shown);

    // Takes 250 ms and slows to a stop. The true argument has the animator slide a snapshot and
    // make the panel itself invisible, so an animated opening enters the isVisible() branch below
    // even if the panel was visible before.
    if (animate)
        juce::Desktop::getInstance().getAnimator().animateComponent (this, target, 1.0f, 250, true, 1.0, 0.0);
    else
        setBounds (target);

    if (show && ! isVisible())
    {
        setVisible (true);
        if (isShowing()) // a panel of an editor that is not on the screen cannot take the focus
            grabKeyboardFocus();
    }

    // Forced, since at the start of an animated opening the panel may still be outside the parent,
    // where the overlap test would empty the overlay.
    if (show && dismissOverlay != nullptr)
        dismissOverlay->update (true);

    // Without an animation the slide is over at once.
    if (! animate)
        changeListenerCallback (nullptr);
}

void PluginSidePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator is shared by the whole desktop and reports starts as well as ends, so a message
    // that comes while this panel still slides is ignored.
    if (juce::Desktop::getInstance().getAnimator().isAnimating (this))
        return;

    if (onShownOrHidden)
        onShownOrHidden (shown);

    if (isVisible() && ! shown)
        setVisible (false);

    // A slide that ends where the panel already stood moves nothing, so the overlay would not
    // hear of it: closed while still sliding in, the panel would leave its veil behind.
    if (dismissOverlay != nullptr)
        dismissOverlay->update (shown);
}

void PluginSidePanel::setDismissOnClickOutside (bool shouldDismiss)
{
    dismissOnClickOutside = shouldDismiss;

    if (! shouldDismiss)
    {
        dismissOverlay.reset();
        return;
    }

    dismissOverlay = std::make_unique<DismissComponent> (*this);
    dismissOverlay->setAlwaysOnTop (true);

    if (parent != nullptr)
    {
        // Adding the overlay puts it in front, where it would cover the panel and take its clicks,
        // so the panel is raised again afterwards.
        parent->addAndMakeVisible (*dismissOverlay);
        toFront (false);
    }
}

void PluginSidePanel::setTitleBarComponent (std::unique_ptr<juce::Component> newHeader)
{
    header = std::move (newHeader);
    if (header != nullptr)
        addAndMakeVisible (*header);
    setShowDismissButton (showDismissButton);
    resized();
}

void PluginSidePanel::setContent (std::unique_ptr<juce::Component> newContent)
{
    content = std::move (newContent);
    if (content != nullptr)
        addAndMakeVisible (*content);
    resized();
}

void PluginSidePanel::setPanelWidth (int width)
{
    panelWidth = width;
    if (parent != nullptr)
        setBounds (getTargetBounds (shown));
}

void PluginSidePanel::setShadowWidth (int width)
{
    shadowWidth = width;
    resized();
}

void PluginSidePanel::setTitleBarHeight (int height)
{
    headerHeight = height;
    resized();
}

void PluginSidePanel::setShowDismissButton (bool show)
{
    showDismissButton = show;
    dismissButton->setVisible (show);
    if (show)
        dismissButton->toFront (false);
    resized();
}

void PluginSidePanel::setOnLeft (bool shouldBeOnLeft)
{
    onLeft = shouldBeOnLeft;
    if (parent != nullptr)
        setBounds (getTargetBounds (shown));
}

//==============================================================================
void PluginSidePanel::parentHierarchyChanged()
{
    // This is also called when a component further up changes its parent, so only a change of the
    // direct parent is passed on.
    auto* newParent = getParentComponent();
    if (newParent != parent)
        setParent (newParent);
}

void PluginSidePanel::setParent (juce::Component* newParent)
{
    if (parent != nullptr)
    {
        parent->removeComponentListener (this);
        if (dismissOverlay != nullptr)
            parent->removeChildComponent (dismissOverlay.get());
    }

    parent = newParent;

    if (parent != nullptr)
    {
        parent->addComponentListener (this);
        if (dismissOverlay != nullptr)
            parent->addAndMakeVisible (*dismissOverlay);
        toFront (false);
    }
}

void PluginSidePanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == parent && wasResized)
        setBounds (getTargetBounds (shown));
}

void PluginSidePanel::moved()
{
    if (onMoved)
        onMoved();
}

void PluginSidePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    // A left panel of 250 by 600 with a shadow of 15 and a header of 30 has its shadow at x 235 to
    // 250, c = 235 and k = 0. The button then stands at x 207, the title is 205 wide and the
    // content is 235 by 570 from y 30.
    const auto s = juce::jmin (shadowWidth, w);
    shadowArea = onLeft ? juce::Rectangle<int> (w - s, 0, s, h) : juce::Rectangle<int> (0, 0, s, h);
    const auto restX = onLeft ? 0 : s;
    const auto c = w - s;

    const auto headH = juce::jmin (h, headerHeight);
    // Half the header height beyond 30, kept between 0 and 4: a header of 50 gives 10, cut to 4.
    const auto k = juce::jmin (juce::jmax ((headH - 30) / 2, 0), 4);

    if (showDismissButton)
        dismissButton->setBounds (restX + c - k - 28, k + 2, 26, 26);

    if (header != nullptr)
        header->setBounds (restX, 0, c, headH);
    else
        titleLabel.setBounds (restX, 0, juce::jmax (c - (showDismissButton ? k + 30 : 0), 0), headH);

    titleLabel.setVisible (header == nullptr);

    if (content != nullptr)
        content->setBounds (restX, headH, c, h - headH);
}

void PluginSidePanel::paint (juce::Graphics& g)
{
    if (! shadowArea.isEmpty())
    {
        const auto shadowColour = findColour (juce::SidePanel::shadowBaseColour);
        const auto area = shadowArea.toFloat();
        // Darkest next to the panel, fading outwards.
        const auto inner = onLeft ? area.getX() : area.getRight();
        const auto outer = onLeft ? area.getRight() : area.getX();
        g.setGradientFill (juce::ColourGradient (shadowColour.withAlpha (0.7f), inner, 0.0f,
                                                 shadowColour.withAlpha (0.0f), outer, 0.0f, false));
        g.fillRect (shadowArea);
        // Keeps the fill below off the shadow, so that the parent shows through it; the panel is
        // not opaque for this reason.
        g.excludeClipRegion (shadowArea);
    }

    g.fillAll (juce::Colour (0xff17212b));
}

void PluginSidePanel::lookAndFeelChanged()
{
    if (auto* fonts = Fonts::getInstance())
        titleLabel.setFont (fonts->getFont (1, 18.0f));
    titleLabel.setColour (juce::Label::textColourId, findColour (juce::SidePanel::titleTextColour));
    titleLabel.setJustificationType (juce::Justification::centred);
}

bool PluginSidePanel::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! key.getModifiers().isShiftDown() && ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown())
    {
        // Closing waits until the key event has been handled; the SafePointer turns null if the
        // panel is deleted before the message runs.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PluginSidePanel> (this)]
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->setPanelVisible (false);
                                         });
    }
    // Escape is reported as unused too, so it travels on to other key handlers.
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> PluginSidePanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
void PluginSidePanel::globalMouseDrag (const juce::MouseEvent& e)
{
    if (parent == nullptr)
        return;

    if (dragging)
    {
        // Measured in the parent, as the panel itself moves during the drag.
        const auto x = e.getEventRelativeTo (parent).getPosition().x;
        if (onLeft)
        {
            // With the panel at x 0 to 250 and the mouse at 180, the push is 70 and the panel goes
            // to x -70. A mouse at 260 gives -10, and the panel stays at its start.
            amountMoved = dragStartBounds.getRight() - x;
            setTopLeftPosition (dragStartBounds.getX() - juce::jmax (amountMoved, 0), getY());
        }
        else
        {
            amountMoved = x - dragStartBounds.getX();
            setTopLeftPosition (juce::jmax (x, dragStartBounds.getX()), getY());
        }
        return;
    }

    if (! shown)
        return;

    const auto local = e.getEventRelativeTo (this);
    // The press must lie outside and the pointer now inside. This event just stores the start
    // bounds; the next one moves the panel.
    if (! getLocalBounds().contains (local.getMouseDownPosition()) && getLocalBounds().contains (local.getPosition()))
    {
        dragging = true;
        dragStartBounds = getBounds();
    }
}

void PluginSidePanel::globalMouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // At a width of 250, a push of 124 slides the panel back in and 125 closes it.
    setPanelVisible (amountMoved < panelWidth / 2);
    amountMoved = 0;
    dragging = false;
}
} // namespace cmn
