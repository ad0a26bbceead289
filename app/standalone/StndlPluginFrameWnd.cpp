#include "app/standalone/StndlPluginFrameWnd.h"

#include "app/standalone/StndlPluginClientWnd.h"
#include "app/standalone/StndlPluginHolder.h"
#include "core/AppAdapterImpl.h"
#include "core/ZembrikProcessor.h"
#include "platform/WindowCorner.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/ColourTable.h"

#include <cmath>

namespace cmn
{
namespace
{
const juce::Identifier nativeWindowKey { "native_window" };

// The framework's window style bits.
constexpr int styleTaskbar = 0x1, styleTitleBar = 0x8, styleResizable = 0x10, styleMinimise = 0x20,
              styleMaximise = 0x40, styleClose = 0x80, styleDropShadow = 0x100, styleSemiTransparent = 0x40000000;
} // namespace

StndlPluginFrameWnd::StndlPluginFrameWnd (StndlPluginHolder* holderToUse)
    : juce::DocumentWindow (AppAdapterImpl::getInstance().getProductName(),
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons, false),
      holder (holderToUse),
      settings (SettingsFile::getInstance())
{
    // Added here rather than by the base, so the window gets this class's style flags.
    addToDesktop();
    setTitleBarHeight (0);

    if (holder != nullptr)
        settings->addListener (this);

    auto* editor = holder != nullptr && holder->getProcessor() != nullptr ? holder->getProcessor()->createEditorIfNeeded() : nullptr;
    client = new StndlPluginClientWnd (*this, editor);

    if ((client->getWidth() < 1 || client->getHeight() < 1) && holder != nullptr && holder->getProcessor() != nullptr)
        if (auto* active = holder->getProcessor()->getActiveEditor())
            client->setBounds (active->getBounds());

    setContentOwned (client, true);

    lookAndFeelChanged();
    setUpWindow();
}

StndlPluginFrameWnd::~StndlPluginFrameWnd()
{
    if (holder != nullptr)
        settings->removeListener (this);

    clearContentComponent();
    client = nullptr;
}

void StndlPluginFrameWnd::setUpWindow()
{
    if (client == nullptr)
        return;

    auto* editor = client->getEditor();

    setOpaque (true);
    setResizable (false, false);
    // The editor's limits are in its own units; the window's are those at the editor's scale.
    updateWindowLimits();
    setConstrainer (&windowLimits);

    auto* peer = getPeer();
    if (peer == nullptr)
        if (auto* parent = getParentComponent())
            peer = parent->getPeer();
    if (peer != nullptr)
        setWindowCornerPreference (peer->getNativeHandle(), ! isFullScreen());

    if (editor != nullptr)
        editor->resized();
    resized();
    lookAndFeelChanged();
}

void StndlPluginFrameWnd::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    lookAndFeelChanged();
    setUpWindow();
}

float StndlPluginFrameWnd::getEditorScale() const
{
    auto* editor = client != nullptr ? client->getEditor() : nullptr;
    // The editor is only ever scaled, never turned: the determinant gives the scale squared.
    const auto scale = editor != nullptr ? std::sqrt (std::abs (editor->getTransform().getDeterminant())) : 1.0f;
    return std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
}

void StndlPluginFrameWnd::updateWindowLimits()
{
    auto* editor = client != nullptr ? client->getEditor() : nullptr;
    const auto shown = client != nullptr ? client->getShownSize() : juce::Rectangle<int>();
    if (shown.isEmpty())
        return;

    // The limits take in the system's frame, as the window manager reads them.
    const auto frame = getFrameBorder();
    auto* limits = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (! isResizable() || limits == nullptr)
    {
        // A fixed editor fills no other size: a larger window would show an empty band.
        const auto w = shown.getWidth() + frame.getLeftAndRight(), h = shown.getHeight() + frame.getTopAndBottom();
        windowLimits.setSizeLimits (w, h, w, h);
        return;
    }

    const auto scale = getEditorScale();
    const auto scaledWidth = [scale, &frame] (int size) { return (int) std::ceil ((float) size * scale) + frame.getLeftAndRight(); };
    const auto scaledHeight = [scale, &frame] (int size) { return (int) std::ceil ((float) size * scale) + frame.getTopAndBottom(); };
    windowLimits.setSizeLimits (scaledWidth (limits->getMinimumWidth()), scaledHeight (limits->getMinimumHeight()),
                                scaledWidth (limits->getMaximumWidth()), scaledHeight (limits->getMaximumHeight()));
}

juce::BorderSize<int> StndlPluginFrameWnd::getFrameBorder() const
{
    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;
    return {};
}

void StndlPluginFrameWnd::childBoundsChanged (juce::Component* child)
{
    // The content's new size is the window's new limit before the window takes it, so the
    // window manager hears the limits that fit.
    if (child != nullptr && child == client)
        updateWindowLimits();
    juce::DocumentWindow::childBoundsChanged (child);
}

void StndlPluginFrameWnd::keepInsideWorkArea()
{
    if (! isOnDesktop() || isFullScreen() || isMinimised())
        return;

    // With the system's title bar, the frame around the window has to fit as well.
    const auto frame = getFrameBorder();
    const auto bounds = frame.addedTo (getBounds());
    // The screen the editor fitted its scale to: moved onto the screen that holds most of the
    // window, it could fit another scale there, and the window could move back.
    std::optional<juce::Rectangle<int>> workArea;
    if (auto* editor = client != nullptr ? dynamic_cast<PluginEditor*> (client->getEditor()) : nullptr)
        workArea = editor->getScreenWorkArea();
    else if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        workArea = display->userArea;
    if (! workArea)
        return;

    const auto area = *workArea;
    const auto x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX());
    const auto y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY());
    if (x != bounds.getX() || y != bounds.getY())
        setTopLeftPosition (x + frame.getLeft(), y + frame.getTop());
}

bool StndlPluginFrameWnd::hasRefusedSize() const
{
    // A size offered from outside (a window manager's resize) that the window has taken is
    // refused while the editor's size is fixed.
    if (client == nullptr || isResizable() || isFullScreen() || isMinimised())
        return false;

    const auto wanted = client->getShownSize();
    return ! wanted.isEmpty() && (getWidth() != wanted.getWidth() || getHeight() != wanted.getHeight());
}

void StndlPluginFrameWnd::moved()
{
    juce::DocumentWindow::moved();

    // A window manager that grants a size the window refuses may move it along, to keep that
    // size on the screen: that place is not the window's.
    if (! hasRefusedSize())
        placeAtOwnSize = getPosition();
}

void StndlPluginFrameWnd::resized()
{
    // A refused size: the window goes back to the size its editor fills, where it was.
    if (hasRefusedSize())
    {
        const auto wanted = client->getShownSize();
        const auto place = placeAtOwnSize.value_or (getPosition());
        setBounds (place.x, place.y, wanted.getWidth(), wanted.getHeight());
        return;
    }

    juce::DocumentWindow::resized();
    updateWindowLimits();

    if (auto* maximise = getMaximiseButton())
        maximise->setToggleState (isFullScreen(), juce::dontSendNotification);

    // The buttons float over the editor's toolbar, so they take the editor's scale.
    const auto scale = getEditorScale();
    const auto scaled = [scale] (float size) { return juce::roundToInt (size * scale); };
    getLookAndFeel().positionDocumentWindowButtons (*this, 0, scaled (7.0f), getWidth() - scaled (6.0f), scaled (23.0f),
                                                    getMinimiseButton(), getMaximiseButton(), getCloseButton(), false);

    if (auto* content = getContentComponent())
    {
        content->resized();
        content->repaint();

        juce::MessageManager::callAsync ([safeContent = juce::Component::SafePointer<juce::Component> (content)]
        {
            if (safeContent != nullptr && safeContent->isShowing())
                safeContent->grabKeyboardFocus();
        });
    }

    keepInsideWorkArea();
}

void StndlPluginFrameWnd::paintOverChildren (juce::Graphics& g)
{
    // Without a system title bar the window has no frame of its own: a 1-pixel edge marks it.
    g.setColour (findColour ((int) ThemeColourId::popupMenuOutline));
    g.drawRect (getLocalBounds(), 1);
}

bool StndlPluginFrameWnd::isCloseShortcut (bool wKeyDown, juce::ModifierKeys modifiers) noexcept
{
    const auto held = modifiers.getRawFlags() & (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                                                 | juce::ModifierKeys::altModifier);
    return wKeyDown && held == juce::ModifierKeys::ctrlModifier;
}

bool StndlPluginFrameWnd::keyStateChanged (bool)
{
    return isCloseShortcut (juce::KeyPress::isKeyCurrentlyDown ('W') || juce::KeyPress::isKeyCurrentlyDown ('w'),
                            juce::ModifierKeys::getCurrentModifiersRealtime());
}

void StndlPluginFrameWnd::activeWindowStatusChanged()
{
    // The title-bar buttons stay as they are when the window is inactive.
    repaint();
}

int StndlPluginFrameWnd::getDesktopWindowStyleFlags() const
{
    const auto common = styleTaskbar | styleResizable | styleMinimise | styleMaximise | styleClose | styleDropShadow
                      | styleSemiTransparent;
    return settings->getBool (nativeWindowKey) ? common | styleTitleBar : common;
}

juce::BorderSize<int> StndlPluginFrameWnd::getBorderThickness()
{
    return {};
}

void StndlPluginFrameWnd::closeButtonPressed()
{
    // The program ends whichever editor the window holds; the processor hears that its own goes.
    if (client != nullptr)
        if (auto* editor = client->getEditor())
            if (editor == editor->processor.getActiveEditor())
                editor->processor.editorBeingDeleted (editor);

    quitProgram();
}

void StndlPluginFrameWnd::quitProgram()
{
    juce::JUCEApplicationBase::quit();
}

void StndlPluginFrameWnd::maximiseButtonPressed()
{
    setFullScreen (! isFullScreen());
    parentHierarchyChanged();
    resized();
}

void StndlPluginFrameWnd::settingsChanged (const juce::Identifier& name, const juce::var&)
{
    if (name != nativeWindowKey)
        return;

    // Settings change on any thread; the window is re-created on the message thread.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<StndlPluginFrameWnd> (this)]
    {
        if (safeThis != nullptr)
            safeThis->recreateWithCurrentStyle();
    });
}

void StndlPluginFrameWnd::recreateWithCurrentStyle()
{
    if (! isOnDesktop())
        return;

    addToDesktop (getDesktopWindowStyleFlags());
    toFront (true);
}
} // namespace cmn
