#include "app/standalone/StndlPluginFrameWnd.h"

#include "app/standalone/StndlPluginClientWnd.h"
#include "app/standalone/StndlPluginHolder.h"
#include "core/AppAdapterImpl.h"
#include "core/ZembrikProcessor.h"
#include "platform/WindowCorner.h"
#include "ui/look/ColourTable.h"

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
    if (editor != nullptr)
        setConstrainer (editor->getConstrainer());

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

void StndlPluginFrameWnd::resized()
{
    juce::DocumentWindow::resized();

    if (auto* maximise = getMaximiseButton())
        maximise->setToggleState (isFullScreen(), juce::dontSendNotification);

    getLookAndFeel().positionDocumentWindowButtons (*this, 0, 7, getWidth() - 6, 23, getMinimiseButton(),
                                                    getMaximiseButton(), getCloseButton(), false);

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
