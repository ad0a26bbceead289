/*
 * Lays an overlay over an owner component and undoes its side effects when it goes. The
 * constructor may enlarge the owner and disable the standalone window's title-bar buttons; the
 * destructor reverses both. Layout follows the owner: its resize reaches parentSizeChanged, whose
 * setBounds leads to resized, which places the content and button. The close button, Escape and a
 * press outside the content all end in close (0), which only posts the work.
 */
#include "ui/editor/Dialog.h"
#include "core/AppAdapterImpl.h"
#include "ui/look/ColourTable.h"

namespace cmn
{
Dialog::Dialog (juce::Component& ownerToCover, std::unique_ptr<juce::Component> contentToShow, Options options)
    : contentWidth (options.contentWidth),
      contentHeight (options.contentHeight),
      owner (&ownerToCover),
      content (std::move (contentToShow)),
      closeButton (std::move (options.closeButton)),
      noOutsideDismissal (options.noOutsideDismissal),
      margin (options.margin),
      resultCallback (std::move (options.resultCallback)),
      sharedReference (std::move (options.sharedReference))
{
    setWantsKeyboardFocus (true);

    // Content of 400 x 300 needs 450 x 350: an owner of 420 x 600 becomes 450 x 600, and 420 x 600
    // is saved for the destructor. An owner that is already large enough leaves the saved sizes at
    // -1.
    const auto neededWidth = contentWidth + 50, neededHeight = contentHeight + 50;
    if (ownerToCover.getWidth() < neededWidth || ownerToCover.getHeight() < neededHeight)
    {
        savedOwnerWidth = ownerToCover.getWidth();
        savedOwnerHeight = ownerToCover.getHeight();
        ownerToCover.setSize (juce::jmax (savedOwnerWidth, neededWidth), juce::jmax (savedOwnerHeight, neededHeight));
    }

    if (content != nullptr)
        addAndMakeVisible (*content);

    if (closeButton != nullptr)
    {
        closeButton->setWantsKeyboardFocus (false);
        closeButton->onClick = [this]
        {
            if (owner != nullptr)
                owner->toFront (true);
            close (0);
        };
        addAndMakeVisible (*closeButton);
    }

    if (AppAdapterImpl::getInstance().isStandalone())
    {
        // The dialog has no parent yet, so the window is looked up through the owner.
        lockedWindow = ownerToCover.getTopLevelComponent();
        setTitleBarButtonsEnabled (lockedWindow, false);
    }

    ownerToCover.addAndMakeVisible (this);
    setBounds (ownerToCover.getLocalBounds());
    toFront (true);
}

Dialog::~Dialog()
{
    // The dialog is still the owner's child here, so this resize lays it out once more before the
    // content is released.
    if (owner != nullptr && savedOwnerWidth > 0 && savedOwnerHeight > 0)
        owner->setSize (savedOwnerWidth, savedOwnerHeight);

    if (AppAdapterImpl::getInstance().isStandalone())
        setTitleBarButtonsEnabled (lockedWindow != nullptr ? lockedWindow.getComponent() : getTopLevelComponent(), true);

    sharedReference.reset();
    resultCallback = nullptr;
    closeButton.reset();
    content.reset();
}

void Dialog::setTitleBarButtonsEnabled (juce::Component* topLevel, bool enabled)
{
    // A null or other kind of top-level component fails the cast and is left alone; a window may
    // also lack some of the buttons.
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (topLevel))
        for (auto* button : { window->getCloseButton(), window->getMinimiseButton(), window->getMaximiseButton() })
            if (button != nullptr)
                button->setEnabled (enabled);
}

void Dialog::close (int result)
{
    // Deferred because close is called from the button's own onClick, and deleting the dialog
    // destroys that button. If close is called twice, the first message deletes the dialog and the
    // second finds a null pointer, so the callback hears one result. The delete requires a dialog
    // made with new that nobody else owns.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<Dialog> (this), result]
                                     {
                                         if (safeThis == nullptr)
                                             return;
                                         if (safeThis->resultCallback)
                                             safeThis->resultCallback (result);
                                         delete safeThis.getComponent();
                                     });
}

void Dialog::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (0x80000000));
    g.fillRoundedRectangle ((float) margin, (float) margin,
                            (float) juce::jmax (w - 2 * margin, 0), (float) juce::jmax (h - 2 * margin, 0), 12.0f);

    if (content == nullptr)
        return;

    const auto area = content->getBounds().toFloat();
    g.setColour (findColour ((int) ThemeColourId::dialogBackground));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (findColour ((int) ThemeColourId::popupMenuOutline));
    g.drawRoundedRectangle (area, 12.0f, 1.0f);
}

void Dialog::resized()
{
    if (content != nullptr)
    {
        content->setSize (contentWidth, contentHeight);
        content->setCentrePosition (getWidth() / 2, getHeight() / 2);
    }

    if (closeButton != nullptr && content != nullptr)
        closeButton->setBounds (content->getRight() - 35, content->getY() + 8, 28, 28);
}

void Dialog::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void Dialog::mouseDown (const juce::MouseEvent& e)
{
    if (content == nullptr)
        return;

    // Only the height is tested: with content 300 px tall, a press at y 0 to 299 drags the
    // standalone window, even beside the content, and returns before the dismissal test.
    const auto y = juce::roundToInt (e.getEventRelativeTo (content.get()).position.y);
    if (AppAdapterImpl::getInstance().isStandalone() && y >= 0 && y < content->getHeight())
    {
        WindowDragger::startDraggingWindow (dragger, getTopLevelComponent(), e);
        dragging = true;
        return;
    }

    // Both axes: a click beside the content at its height is outside too.
    if (! content->getBounds().contains (e.getPosition()) && ! noOutsideDismissal)
        close (0);
}

void Dialog::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        WindowDragger::dragWindow (dragger, getTopLevelComponent(), e);
}

void Dialog::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! key.getModifiers().isAnyModifierKeyDown())
    {
        close (0);
        return true;
    }
    return false;
}
} // namespace cmn
