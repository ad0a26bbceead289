/*
 * Runs a modal panel inside a parent component, from opening through input filtering to deletion.
 * show() builds a callback that holds the dialog by value and hands it to the modal manager, so
 * the end of the modal state also destroys the dialog and its content. Because that manager's
 * modality covers the whole process, the key and click handlers first work out which dialog blocks
 * the window concerned and let that one respond. The message box is one such content: it finds its
 * dialog by walking up its parents and reports a result code to a callback of its own.
 */
#include "ui/editor/FullClientDialog.h"
#include "core/AppAdapterImpl.h"
#include "ui/controls/DismissButton.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/IDraggableComponent.h"
#include "ui/look/IconGlyphs.h"
#include "ui/look/KvLook.h"
#include "ui/look/StackShadow.h"

namespace cmn
{
namespace
{
    // Width of the band around the content that can be dragged and that holds the shadow. It is
    // also the least distance of the content from the dialog's left and top edges.
    constexpr int frameMargin = 20;
    // The least room around a content, over both sides of the parent.
    constexpr int roomMargin = 50;
}

//==============================================================================
FullClientDialog::Callback::Callback (juce::Component& parentToCover, const juce::String& title,
                                      std::unique_ptr<juce::Component> contentToShow, bool withDismiss,
                                      bool closeOnOutside, float dim)
    : dialog (parentToCover, title, std::move (contentToShow), withDismiss, closeOnOutside, dim)
{
}

//==============================================================================
juce::Component::SafePointer<FullClientDialog> FullClientDialog::show (juce::Component& parent, const juce::String& title,
                                                                       std::unique_ptr<juce::Component> content,
                                                                       bool withDismissButton, bool closeOnOutsideClick,
                                                                       float dimAlpha)
{
    if (content == nullptr)
        return {};

    // Stacked dialogs do not darken the parent twice; a closed one waiting for deletion is hidden.
    for (auto* child : parent.getChildren())
        if (child->isVisible() && dynamic_cast<FullClientDialog*> (child) != nullptr)
            dimAlpha = 0.0f;

    // Taken before the content is moved into the callback, which leaves the unique pointer null.
    auto* contentComponent = content.get();
    auto callback = std::make_unique<Callback> (parent, title, std::move (content), withDismissButton,
                                                closeOnOutsideClick, dimAlpha);
    // The reference stays valid after release() below: only the ownership of the callback changes
    // hands, not its address.
    auto& dialog = callback->dialog;

    contentComponent->setVisible (true);
    dialog.setVisible (true);
    // Focus only goes to what is on the screen (a hidden editor can still get a message).
    const auto showing = dialog.isShowing();
    if (showing)
        contentComponent->grabKeyboardFocus();
    dialog.setBounds (parent.getLocalBounds());

    // The modal manager deletes the callback, and with it the dialog, once the modal state ends.
    dialog.enterModalState (showing, callback.release(), false);
    // The returned pointer turns null when the dialog is destroyed, so a caller can keep it and
    // test it later.
    return &dialog;
}

static std::unique_ptr<juce::Component> makeMessageBox (const juce::String& text,
                                                        std::vector<FullClientDialog::MessageBoxButtonSpec> buttons,
                                                        const juce::String& glyph,
                                                        std::unique_ptr<juce::ModalComponentManager::Callback> callback)
{
    return std::make_unique<FullClientDialog::MessageBox> (text, buttons, glyph, std::move (callback));
}

void FullClientDialog::showMessage (juce::Component& parent, const juce::String& text, const juce::String& buttonText)
{
    // Both the Dismiss button and outside clicks are enabled, which is what isClosable() asks for
    // once the opening delay has passed.
    show (parent, AppAdapterImpl::getInstance().getProductName(),
          makeMessageBox (text, { { buttonText, 1 } }, IconGlyphs::message, nullptr), true, true, 0.5f);
}

void FullClientDialog::showOkCancel (juce::Component& parent, const juce::String& text,
                                     std::unique_ptr<juce::ModalComponentManager::Callback> callback,
                                     const juce::String& okText)
{
    // Outside clicks are off, so an attempt to use the covered editor gives the box the focus
    // instead of closing it. The Dismiss button still closes it, without a result.
    show (parent, AppAdapterImpl::getInstance().getProductName(),
          makeMessageBox (text, { { okText, 1 }, { "Cancel", 0 } }, IconGlyphs::okCancel, std::move (callback)),
          true, false, 0.5f);
}

void FullClientDialog::showMessageWithCallback (juce::Component& parent, const juce::String& text,
                                                std::unique_ptr<juce::ModalComponentManager::Callback> callback,
                                                const juce::String& buttonText)
{
    show (parent, AppAdapterImpl::getInstance().getProductName(),
          makeMessageBox (text, { { buttonText, 1 } }, IconGlyphs::messageWithCallback, std::move (callback)),
          true, false, 0.5f);
}

void FullClientDialog::closeAsync (FullClientDialog* dialog)
{
    // Posting lets the caller's handler return first: the Dismiss button and the buttons of a
    // message box live inside the dialog they close.
    juce::MessageManager::callAsync ([safeDialog = juce::Component::SafePointer<FullClientDialog> (dialog)]
                                     {
                                         if (safeDialog != nullptr)
                                             safeDialog->handleCommandMessage (closeCommandId);
                                     });
}

FullClientDialog* FullClientDialog::findInList (juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* dialog = dynamic_cast<FullClientDialog*> (c))
            return dialog;
    return nullptr;
}

//==============================================================================
FullClientDialog::FullClientDialog (juce::Component& parentToCover, const juce::String& title,
                                    std::unique_ptr<juce::Component> contentToShow, bool withDismiss,
                                    bool closeOnOutside, float dim)
    : juce::Component (title),
      parent (&parentToCover),
      content (std::move (contentToShow)),
      dimAlpha (dim),
      withDismissButton (withDismiss)
{
    setBufferedToImage (false);
    setOpaque (false);
    // Amounts larger than the content mean that all of it has to stay inside the dialog, so a drag
    // cannot push a part of it over an edge.
    constrainer.setMinimumOnscreenAmounts (65536, 65536, 65536, 65536);

    // An outside click or Escape right after opening is more likely left over from what
    // opened the dialog than meant for it.
    if (closeOnOutside)
        enableOutsideClick.callAfter (outsideClickDelayMs, [this] { closeOnOutsideClick = true; });

    // Joined to the parent while still hidden, and shown further down once the content has its
    // place.
    parentToCover.addChildComponent (this);

    if (withDismissButton)
    {
        dismissButton = std::make_unique<DismissButton>();
        dismissButton->setTooltip ("Dismiss");
        dismissButton->setWantsKeyboardFocus (false);
        dismissButton->onClick = [this] { closeAsync (this); };
        // The button lies over the content's top right corner and the content is added after it,
        // so without this the content would cover it.
        dismissButton->setAlwaysOnTop (true);
        addAndMakeVisible (*dismissButton);
    }

    addAndMakeVisible (*content);
    setBounds (parentToCover.getLocalBounds());
    // A parent without a size causes no resized() call above, so the content is placed here
    // explicitly.
    placeContent();

    setAlwaysOnTop (true);
    setVisible (true);
    if (isShowing())
        content->grabKeyboardFocus();
    content->repaint();
}

FullClientDialog::~FullClientDialog()
{
    giveAwayKeyboardFocus();
    setVisible (false);

    if (auto* p = getParentComponent())
        p->removeChildComponent (this);

    dismissButton.reset();
    content.reset();
}

juce::Button* FullClientDialog::getDismissButton() const noexcept
{
    return dismissButton.get();
}

//==============================================================================
void FullClientDialog::placeContent()
{
    if (content == nullptr)
        return;

    // The parent keeps its size, whatever the content asks (a larger editor would change the
    // window under the user's hands): a content without room is made smaller and scrolls its
    // own rows.
    const auto area = getLocalBounds();
    auto width = content->getWidth(), height = content->getHeight();
    // An empty dialog gives no limit to fit into, so the content keeps its own size until there is
    // one.
    if (! area.isEmpty())
    {
        // In a parent 300 px wide the content gets at most 250 px. In one of 40 px the difference
        // would be -10, and the inner limit makes it 1.
        width = juce::jmin (width, juce::jmax (1, area.getWidth() - roomMargin));
        height = juce::jmin (height, juce::jmax (1, area.getHeight() - roomMargin));
    }

    auto bounds = area.withSizeKeepingCentre (width, height);
    // A 250 px content centred in 300 px starts at 25 and stays there; a start below 20 is moved
    // to 20, which keeps the drag band on the left and top inside the dialog.
    content->setBounds (bounds.withPosition (juce::jmax (bounds.getX(), frameMargin), juce::jmax (bounds.getY(), frameMargin)));
}

void FullClientDialog::placeDismissButton()
{
    if (dismissButton == nullptr || content == nullptr)
        return;

    const auto area = content->getBounds();
    // A content smaller than the button gets it centred over itself: at 20 px width b is 20 and
    // the left edge moves by (20 - 28) / 2 = -4, so the button sticks out 4 px on either side.
    const auto b = juce::jmin (area.getWidth(), 28), c = juce::jmin (area.getHeight(), 28);
    dismissButton->setBounds (area.getRight() - b + (b - 28) / 2, area.getY() + (c - 28) / 2, 28, 28);
}

void FullClientDialog::updateBackground()
{
    background.clear();
    if (content == nullptr)
        return;

    const auto area = content->getBounds().toFloat();
    // At 4.5 px out, the 1 px stroke covers exactly the pixels between 4 and 5 px from the
    // content. A whole number would spread the line over two half-covered pixels.
    background.addRoundedRectangle (area.getX() - 4.5f, area.getY() - 4.5f, area.getWidth() + 9.0f, area.getHeight() + 9.0f, 9.0f);
}

// Recomputes the frame from the content's current bounds and tells whether it changed. A plain
// move counts as a change too and drops the cached shadow, which paint() then renders again.
// mouseDown() also calls this, because it tests the press against the frame.
bool FullClientDialog::updateFrame()
{
    const auto newFrame = content != nullptr ? content->getBounds().expanded (frameMargin) : juce::Rectangle<int>();
    if (newFrame == frame)
        return false;

    frame = newFrame;
    shadow = {};
    return true;
}

void FullClientDialog::resized()
{
    const auto size = getLocalBounds();
    // Placing only on a real change of size leaves a content the user has dragged where it is when
    // resized() comes for another reason.
    if (size != lastSize)
    {
        lastSize = size;
        placeContent();
    }

    placeDismissButton();
    updateBackground();
}

void FullClientDialog::childBoundsChanged (juce::Component* child)
{
    if (child == nullptr || child != content.get())
        return;

    // Runs during a drag and when the content changes its own size. Moving the content here calls
    // this method again, but that pass finds the position within the limits, so the recursion
    // ends.
    content->setTopLeftPosition (juce::jmax (content->getX(), frameMargin), juce::jmax (content->getY(), frameMargin));
    placeDismissButton();
    repaint();
    updateBackground();
}

void FullClientDialog::parentSizeChanged()
{
    // A new size leads to resized(), which centres the content again; a dragged position does not
    // survive it.
    if (auto* p = getParentComponent())
        setBounds (p->getLocalBounds());
}

void FullClientDialog::paint (juce::Graphics& g)
{
    // An alpha of 0.5 becomes 128. Values of 1 and above are held at 255, since a larger number
    // would wrap in the 8-bit cast.
    if (dimAlpha > 0.0f)
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) (dimAlpha >= 1.0f ? 255 : juce::roundToInt (dimAlpha * 255.0f))));

    updateFrame();

    // The shadow is rendered into an image once and reused until updateFrame() drops it. For a
    // content of 200 x 100 the image is 240 x 140 and the shape 220 x 120, which leaves 10 px
    // around the shape for the shadow to spread into.
    if (shadow.isNull() && ! frame.isEmpty())
    {
        shadow = juce::Image (juce::Image::ARGB, frame.getWidth(), frame.getHeight(), true);
        juce::Graphics sg (shadow);
        juce::Path shape;
        shape.addRoundedRectangle (10.0f, 10.0f, (float) frame.getWidth() - 20.0f, (float) frame.getHeight() - 20.0f, 12.0f);
        StackShadow::drawShadow (StackShadow::keyForName ("full_client_dialog"), sg, shape,
                                 juce::Colours::black.withAlpha ((juce::uint8) 128), 10, { 0, 2 });
    }

    if (! g.getClipBounds().isEmpty() && shadow.isValid())
        g.drawImageAt (shadow, frame.getX(), frame.getY());

    g.setColour (findColour (23));
    g.fillPath (background);
    g.setColour (findColour (16));
    g.strokePath (background, juce::PathStrokeType (1.0f));
}

//==============================================================================
void FullClientDialog::mouseDown (const juce::MouseEvent& e)
{
    updateFrame();
    // The content is a child and normally receives its own clicks, so a press arriving here inside
    // the frame is on the band around it. Anything further out counts as an outside click.
    if (content != nullptr && frame.contains (e.getPosition()))
    {
        // The dragger keeps the grabbed point of the content under the mouse, so both drag calls
        // need the event in the content's coordinates.
        dragger.startDraggingComponent (content.get(), e.getEventRelativeTo (content.get()));
        dragging = true;
        return;
    }

    respondToBlockedInput();
}

void FullClientDialog::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging && content != nullptr)
        dragger.dragComponent (content.get(), e.getEventRelativeTo (content.get()), &constrainer);
}

void FullClientDialog::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void FullClientDialog::mouseExit (const juce::MouseEvent&)
{
    dragging = false;
}

bool FullClientDialog::keyPressed (const juce::KeyPress& key)
{
    // The framework hands the keys of a blocked window to the newest modal component, which may
    // be another editor's dialog: the key belongs to the dialog that blocks the focused window.
    auto* owner = this;
    if (auto* focused = getCurrentlyFocusedComponent(); focused != nullptr && ! isInScope (*focused))
        owner = findBlockingDialog (*focused);

    if (owner == nullptr)
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Escape is treated like an outside click: it closes a closable dialog and otherwise only
        // gives the content the focus.
        owner->respondToBlockedInput();
        return true;
    }

    // Another window's other keys stop here rather than reach this editor behind its dialog.
    return owner != this;
}

void FullClientDialog::inputAttemptWhenModal()
{
    // The framework tells the newest modal component, whichever window was clicked: the
    // attempt goes to the dialog that blocks the window under the mouse.
    auto* target = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    // With no component under the mouse, the attempt is taken as meant for this dialog.
    if (target == nullptr || isInScope (*target))
        respondToBlockedInput();
    else if (auto* owner = findBlockingDialog (*target))
        owner->respondToBlockedInput();
}

void FullClientDialog::respondToBlockedInput()
{
    // The outside-click flag is set only after the opening delay, so during the first 2 seconds
    // even a dialog meant to be closable takes the focus branch below.
    if (isClosable())
    {
        closeAsync (this);
        return;
    }

    // The dialog is inside the window that was used, so there is nothing to raise: the keys go
    // to it. The modal manager's bring-to-front would raise and focus the newest modal's window,
    // which may be another instance's.
    if (content != nullptr && content->isShowing() && ! content->hasKeyboardFocus (true))
        content->grabKeyboardFocus();
}

bool FullClientDialog::isInScope (const juce::Component& target) const
{
    // Windows are compared by their outermost component, so a component in a desktop window of its
    // own is out of scope. Once the parent is gone, nothing is in scope.
    return parent != nullptr && target.getTopLevelComponent() == parent->getTopLevelComponent();
}

bool FullClientDialog::letsThrough (const juce::Component& target) const
{
    if (&target == this || isParentOf (&target))
        return true;
    // This admits the editor component itself, not the controls inside it, which are tested as
    // targets of their own.
    if (isClosable() && dynamic_cast<const PluginEditor*> (&target) != nullptr)
        return true;
    return dynamic_cast<const juce::AlertWindow*> (&target) != nullptr
           || dynamic_cast<const IDraggableComponent*> (&target) != nullptr;
}

FullClientDialog* FullClientDialog::findBlockingDialog (const juce::Component& target)
{
    // Index 0 is the newest modal component.
    auto& manager = *juce::ModalComponentManager::getInstance();
    // Modal components of other kinds and dialogs of other windows are skipped, so the first match
    // is the newest dialog of the target's window.
    for (int i = 0; i < manager.getNumModalComponents(); ++i)
        if (auto* dialog = dynamic_cast<FullClientDialog*> (manager.getModalComponent (i)); dialog != nullptr && dialog->isInScope (target))
            return dialog;
    return nullptr;
}

bool FullClientDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    if (target == nullptr)
        return false;
    if (isInScope (*target))
        return letsThrough (*target);

    // Another window (another instance's editor): only a dialog of its own blocks it. Its
    // top-level component is never blocked from here: the framework asks about it when that
    // window comes to the front or gets the focus, and would otherwise bring every modal
    // component, this one included, in front of it and hand this one the keyboard.
    if (target->getParentComponent() == nullptr)
        return true;

    // If this dialog covers editor A and editor B has none, owner is null and events in B pass. If
    // B has an older dialog, that one's rules decide.
    auto* owner = findBlockingDialog (*target);
    return owner == nullptr || owner->letsThrough (*target);
}

void FullClientDialog::handleCommandMessage (int commandId)
{
    if (commandId != closeCommandId)
        return;

    // The modal manager deletes the callback and the dialog later, from a message of its own.
    // Hiding covers the time until then, and show() ignores hidden dialogs when it decides about
    // the dimming.
    exitModalState (0);
    setVisible (false);
}

//==============================================================================
FullClientDialog::MessageBox::MessageBox (const juce::String& textToShow, const std::vector<MessageBoxButtonSpec>& buttonList,
                                          const juce::String& glyphToShow,
                                          std::unique_ptr<juce::ModalComponentManager::Callback> resultCallback)
    : text (textToShow),
      glyph (glyphToShow),
      look (KvLook::getSharedInstance()),
      callback (std::move (resultCallback))
{
    if (&getLookAndFeel() != look.get())
        setLookAndFeel (look.get());

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centredTop);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, look->getFonts().getFont (1, 14.0f), findColour (32));
    // The wrap width is the box width of 270 less the 16 px that resized() trims on either side;
    // these numbers have to change together.
    textLayout.createLayout (attributed, 238.0f);

    const auto boxColour = findColour (23);
    // Built from last to first because resized() fills the column from the bottom: of OK and
    // Cancel, Cancel is created first and lands lowest.
    for (auto it = buttonList.rbegin(); it != buttonList.rend(); ++it)
    {
        auto button = std::make_unique<MsgTextButton> (it->first);
        button->setColour (juce::TextButton::buttonColourId, boxColour.contrasting (0.05f));
        button->setColour (juce::TextButton::buttonOnColourId, boxColour.contrasting (0.1f));
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (*button);
        button->resultCode = it->second;
        button->onClick = [this, code = it->second] { buttonClicked (code); };
        buttons.push_back (std::move (button));
    }

    // Each button takes 34 px, its height of 28 and a gap of 6. With 40 px of text and two buttons
    // the box is 268 px high; resized() uses 100 px for margins and glyph and 68 px for buttons,
    // which leaves 100 px for the text.
    const auto height = (int) textLayout.getHeight() + 160 + 34 * (int) buttons.size();
    // Set after the buttons exist, because the resized() call it causes lays them out.
    setBounds (getX(), getY(), boxWidth, height);
    setOpaque (false);
}

FullClientDialog::MessageBox::~MessageBox()
{
    // The buttons inherit the box's look, so they go first. The look is then detached before its
    // shared pointer is released, since a look must not be destroyed while a component uses it.
    buttons.clear();
    setLookAndFeel (nullptr);
}

void FullClientDialog::MessageBox::resized()
{
    auto area = getLocalBounds().reduced (16);
    area.removeFromTop (56);
    area.removeFromTop (juce::jmin (12, area.getHeight()));

    for (auto& button : buttons)
    {
        // When placeContent() has squeezed the box, the lower buttons are served first and those
        // above shrink, down to zero height but not below.
        button->setBounds (area.removeFromBottom (juce::jmin (buttonHeight, area.getHeight())));
        area.removeFromBottom (juce::jmin (6, area.getHeight()));
    }

    textArea = area.toFloat();
}

void FullClientDialog::MessageBox::paint (juce::Graphics& g)
{
    drawIconGlyph (g, glyph, { 0, 0, getWidth(), juce::jmin (getHeight(), 90) }, findColour (32), 52);
    textLayout.draw (g, textArea);
}

void FullClientDialog::MessageBox::buttonClicked (int resultCode)
{
    // Closing is only posted, so the box still exists when the callback is called below.
    if (auto* dialog = findInList (this))
        closeAsync (dialog);

    // Reported once; a dismissal never reaches the callback.
    if (auto toCall = std::move (callback))
        toCall->modalStateFinished (resultCode);
}
} // namespace cmn
