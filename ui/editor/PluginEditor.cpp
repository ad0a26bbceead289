/*
 * Runs the plugin's main window: it owns the bars, the menu, the panels and the dialogs, and
 * switches between a compact view of fixed size and a resizable full view. The constructor makes
 * the parts both views share, and initialise() then builds the compact view. Building a view
 * installs the main panel and the control panel and sets size limits and size, after which
 * resized() shares out the area. The scale on screen is the host's factor times the user's choice,
 * lowered where the screen is too small, and it is worked out again when the size or the screen
 * changes. Flags keep the passes through resized() and updateFixedSize() from saving or repeating
 * intermediate sizes.
 */
#include "ui/editor/PluginEditor.h"
#include "app/settings/SettingsDialog.h"
#include "core/AppAdapterImpl.h"
#include "core/PluginProcessor.h"
#include "core/PluginStateManager.h"
#include "ui/editor/Dialog.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/IRenderer.h"
#include "ui/editor/CompactViewMainPanel.h"
#include "ui/editor/MainMenu.h"
#include "ui/editor/PluginControlPanelCompact.h"
#include "ui/editor/PluginControlPanelFrame.h"
#include "ui/editor/PluginPanel.h"
#include "ui/editor/PluginSidePanel.h"
#include "ui/editor/PluginStatusBar.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/look/IconGlyphs.h"
#include "ui/look/KvLook.h"
#include "ui/look/LookWithCurrentTheme.h"
#include "ui/presets/IFloatingWindow.h"
#include "online/AboutPanel.h"
#include "online/OnlineEndpoints.h"
#include "online/PluginLatestVersionChecker.h"
#include "online/PluginLatestVersionUserDialog.h"
#include "online/PluginPromoBar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace cmn
{
namespace
{
    const juce::Identifier themeNameKey { "theme_name" };
    const juce::Identifier defaultFontKey { "default_font" };
    const juce::String defaultThemeName { "Default" };
    const char* const noInternetText =
        "No internet sites seem to be accessible from your computer. Before trying again, please check that your "
        "network is working correctly, and make sure that any firewall/security software installed on your machine "
        "isn't blocking your web connection.";
    // The marker _APP_ in these texts is replaced by the product name just before they are shown.
    const char* const serverUnreachableText =
        "The check for a newer version of \"_APP_\" could not be completed: the update server could not be reached. "
        "Please try again later.";
    const char* const checkFailedText =
        "The check for a newer version of \"_APP_\" could not be completed: the update server sent no usable answer. "
        "Please try again later.";
    const char* const checkRunningText = "Checking for a newer version of \"_APP_\"...";
    // Height of the toolbar and of the status bar. resized() lays them out with it and
    // updateFixedSize() adds it up, so both have to use the same value.
    constexpr int barHeight = 32;

    /** Tab among the editor's controls. The editor itself takes the keys where no control
        should have them (a click on the face, the window's first showing) and shows nothing
        there: Tab goes round its controls, from the editor to the first one (Shift+Tab to the
        last), and never back to the editor. */
    struct EditorControlsTraverser : juce::KeyboardFocusTraverser
    {
        explicit EditorControlsTraverser (juce::Component& e) : editor (e) {}

        juce::Component* getNextComponent (juce::Component* current) override { return step (current, true); }
        juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, false); }

        juce::Component* step (juce::Component* current, bool forwards)
        {
            // Collected anew on each step, so controls that have come or gone since the last Tab
            // are taken into account.
            const auto controls = getAllComponents (&editor);
            if (controls.empty())
                return nullptr;
            const auto at = std::find (controls.begin(), controls.end(), current);
            // The editor itself is not among its controls, so from there the step enters the ring
            // at either end.
            if (at == controls.end())
                return forwards ? controls.front() : controls.back();
            // The ring closes at both ends: with controls A, B and C, forwards from C gives A and
            // backwards from A gives C. A single control leads to itself.
            if (forwards)
                return std::next (at) == controls.end() ? controls.front() : *std::next (at);
            return at == controls.begin() ? controls.back() : *std::prev (at);
        }

        juce::Component& editor;
    };
}

//==============================================================================
void PluginEditor::EditorBoundsConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                                         const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                         bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    // A hook that returns true has settled the bounds itself, and the size limits are not applied.
    // With no hook, or one that returns false, the usual check below decides.
    if (editor.boundsHook
        && editor.boundsHook (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight))
        return;

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
}

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      pluginProcessor (processorToUse),
      look (KvLook::getSharedInstance()),
      settings (SettingsFile::getInstance())
{
    enableRenderManagerPainting();

    setConstrainer (&boundsConstrainer);
    // Holds until a view is built, which then sets limits of its own.
    boundsConstrainer.setMinimumSize (800, 600);

    // In a host the corner can be made at once. The standalone border is tied to the top-level
    // window when it is made, and the editor is not in that window yet. The call runs resized()
    // before the bars exist, which is why resized() checks each part for null.
    if (! isStandalone())
        installResizers (true);

    juce::LookAndFeel::setDefaultLookAndFeel (look.get());

    auto themeName = settings->getString (themeNameKey);
    // An unknown or missing theme name is replaced by the default one, and the replacement is
    // saved, so the next start finds a valid name.
    if (! settings->getTheme (themeName).isValid())
    {
        themeName = defaultThemeName;
        settings->setProperty (themeNameKey, themeName);
        settings->saveSettings();
    }
    // Forced, because the look has to be set up even when the theme equals the one already
    // current.
    applyTheme (themeName, true);

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);
    if (dynamic_cast<KvLook*> (&getLookAndFeel()) != nullptr)
        tooltipWindow->setOpaque (false);
    // Set on the tooltip window itself, so the destructor has to take it off again before the
    // window goes.
    tooltipWindow->setLookAndFeel (&getLookAndFeel());

    // Comes before the menu content is made, since the number of its rows is taken from these
    // items.
    addMainMenuItems();

    sidePanel = std::make_unique<PluginSidePanel> ("Panel");
    sidePanel->setShadowWidth (0);
    sidePanel->setDismissOnClickOutside (true);
    sidePanel->setAnimated (true);
    sidePanel->setTitleBarHeight (64);
    sidePanel->setTitleBarComponent (std::make_unique<MainMenuHeader> (*this));
    sidePanel->setShowDismissButton (true);

    if (auto* fonts = Fonts::getInstance())
        menuFont = fonts->getFont (2);
    menuFont = menuFont.withHeight (menuFont.getHeight() * 1.1f);
    // Single precision, ties to even: 15.4 x 2.5 gives 38.
    menuRowHeight = (int) std::nearbyint (menuFont.getHeight() * 2.5f);

    auto content = std::make_unique<MainMenuContent> (*this, menuRowHeight);
    // Kept as a plain pointer: the side panel owns the content from the next line on.
    menuContent = content.get();
    sidePanel->setContent (std::move (content));
    addAndMakeVisible (*sidePanel);

    sidePanel->onMoved = [this] { resized(); };
    sidePanel->onShownOrHidden = [this] (bool shown)
    {
        if (shown)
        {
            resized();
            // Only a panel on the screen can take the focus (an editor not yet in a window).
            if (auto* handler = sidePanel->getAccessibilityHandler();
                handler != nullptr && sidePanel->isShowing() && ! handler->hasFocus (false))
                handler->grabFocus();
            return;
        }

        // The panel is animated, so the space is laid out again only a quarter of a second after
        // hiding is reported, while showing does it at once.
        resizeLater.callAfter (250, [this] { resized(); });
    };

    toolbar = std::make_unique<PluginToolbar> (*this);
    addAndMakeVisible (*toolbar);

    statusBar = std::make_unique<PluginStatusBar> (this);
    addAndMakeVisible (*statusBar);

    rightPanel = std::make_unique<PluginRightPanel> (*this);
    // Starts hidden. Later changes of its visibility arrive in componentVisibilityChanged(), which
    // moves the toggle button and the layout along.
    addChildComponent (*rightPanel);
    rightPanel->addComponentListener (this);

    if (PluginPromoBar::takeShowDecision (*settings, juce::Time::currentTimeMillis()))
    {
        promoBar = createPromoBar();
        addAndMakeVisible (*promoBar);
    }

    // Registered last, so that no callback can reach an editor whose parts do not exist yet.
    pluginProcessor.addActionListener (this);
    AppAdapterImpl::getInstance().addActionListener (this);
    settings->addListener (this);
}

PluginEditor::~PluginEditor()
{
    // Settings may report changes from any thread, so this listener goes before anything is taken
    // down.
    settings->removeListener (this);
    // The modal states end first, while the dialogs still exist; only then are the dialogs
    // deleted.
    cancelOwnModalComponents();
    deleteDialogs();
    AppAdapterImpl::getInstance().removeActionListener (this);
    pluginProcessor.removeActionListener (this);

    tooltipWindow->setLookAndFeel (nullptr);
    tooltipWindow.reset();
    setLookAndFeel (nullptr);

    rightPanel->removeComponentListener (this);
    // The constrainer is a member of this class, so the base class must not keep pointing at it
    // once the members are gone.
    setConstrainer (nullptr);
    renderManager.detach();
    // A click on a combo box starts the framework's process-wide drag auto-repeat timer, which
    // stops only at its next tick; a host may unload the module before then.
    juce::Desktop::getInstance().beginDragAutoRepeat (0);
    // Closed under a held button, the window that would have heard its release goes: asking
    // the display now has the framework check the buttons again at the next pointer event, or
    // it takes them as held and the next editor loses its hover and first click.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        juce::ModifierKeys::getCurrentModifiersRealtime();
}

void PluginEditor::enableRenderManagerPainting()
{
    // The render manager paints the component tree itself and decides when to draw frames.
    renderManager.getOpenGLContext().setComponentPaintingEnabled (true);
}

bool PluginEditor::isStandalone() const
{
    return AppAdapterImpl::getInstance().isStandalone();
}

//==============================================================================
int PluginEditor::getLogoImageId()
{
    return AppAdapterImpl::getInstance().getAboutImageResourceId();
}

juce::Point<int> PluginEditor::getDefaultSize()
{
    return { 1024, 800 };
}

void PluginEditor::getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    // Far beyond usual screens, so in practice only the minimum restricts the full view.
    maxWidth = 10000;
    maxHeight = 10000;

    if (controlPanel == nullptr)
    {
        minWidth = 1024;
        minHeight = 600;
        return;
    }

    // Leaves room around the control panel: one of 600 by 220 asks for at least 720 by 420 in a
    // host, and for 720 by 600 in the standalone program.
    minWidth = controlPanel->getWidth() + 120;
    minHeight = juce::JUCEApplicationBase::isStandaloneApp() ? 600 : controlPanel->getHeight() + 200;
}

std::unique_ptr<PluginPanel> PluginEditor::createMainPanel()
{
    return std::make_unique<PluginPanel> (*this);
}

std::unique_ptr<PluginPanel> PluginEditor::createCompactMainPanel()
{
    return std::make_unique<CompactViewMainPanel> (*this);
}

std::unique_ptr<PluginControlPanel> PluginEditor::createCompactControlPanel()
{
    return std::make_unique<PluginControlPanelCompact> (this, -1, 0.5f);
}

int PluginEditor::getPresetBarWidth (bool& centred)
{
    centred = true;
    return 460;
}

std::unique_ptr<PluginControlPanelFrame> PluginEditor::createControlPanelFrame (PluginControlPanel& panel)
{
    return std::make_unique<PluginControlPanelFrame> (this, &panel);
}

std::vector<PluginEditor::MainMenuItem>& PluginEditor::getMainMenuItems()
{
    return mainMenuItems;
}

void PluginEditor::setMainPanelBounds (juce::Rectangle<int> area)
{
    if (mainPanel != nullptr)
        mainPanel->setBounds (area);
}

// Receives the centre the frame asks for, in the coordinates of the top-level component. Nothing
// is done with it here, so a drag leaves the frame where it is.
void PluginEditor::controlPanelDragged (juce::Point<int>) {}

// Places the frame from the stored centre, kept as fractions of the main panel's area so that it
// follows a change of size. The defaults 0.5 and 0 stand for the middle of the top edge.
void PluginEditor::updateControlPanelFramePosition()
{
    if (controlPanelFrame == nullptr)
        return;

    const auto area = mainPanel != nullptr ? mainPanel->getBounds() : getLocalBounds();
    const auto& ui = pluginProcessor.getStateManager().getUIState();
    const auto x = ui.getDouble ("ctrl.x", 0.5f), y = ui.getDouble ("ctrl.y", 0.0f);

    // With an area of 1000 by 700 at (0, 32) and a frame of 604 by 224, the default centre is
    // (500, 32), so the frame would start at (198, -80). The limits below move it down to y 32.
    auto frame = controlPanelFrame->getBounds().withCentre ({ area.getX() + juce::roundToInt ((float) area.getWidth() * x),
                                                              area.getY() + juce::roundToInt ((float) area.getHeight() * y) });
    // The outer jmin decides last: a frame wider than the area is aligned with the right edge and
    // sticks out at the left. The same goes for the bottom edge in the next line.
    frame.setX (juce::jmin (juce::jmax (frame.getX(), area.getX()), area.getRight() - frame.getWidth()));
    frame.setY (juce::jmin (juce::jmax (frame.getY(), area.getY()), area.getBottom() - frame.getHeight()));
    controlPanelFrame->setBounds (frame);
}

std::unique_ptr<juce::Component> PluginEditor::createPromoBar()
{
    auto bar = std::make_unique<PluginPromoBar>();
    // Dismissing ends in removePromoBar(), which destroys the bar, so the bar must not touch its
    // own members after this call.
    bar->onDismiss = [this] { removePromoBar(); };
    return bar;
}

std::unique_ptr<juce::Component> PluginEditor::createSettingsDialog()
{
    return std::make_unique<SettingsDialog> (*this);
}

std::unique_ptr<juce::Component> PluginEditor::createAboutPage()
{
    return std::make_unique<AboutPanel>();
}

//==============================================================================
class PluginEditor::VersionCheckListener : public PluginLatestVersionChecker::Listener
{
public:
    explicit VersionCheckListener (PluginEditor& e) : editor (e) {}
    void versionCheckFinished (PluginLatestVersionChecker& checker) override { editor.versionCheckFinished (checker); }

private:
    PluginEditor& editor;
};

void PluginEditor::createVersionChecker()
{
    // Called by initialise() and by each build of the compact view, but the checker is made only
    // once, so a running check outlives a change of view.
    if (versionChecker != nullptr)
        return;
    versionCheckListener = std::make_unique<VersionCheckListener> (*this);
    versionChecker = std::make_unique<PluginLatestVersionChecker> (
        OnlineEndpoints::getCurrent().getUpdateDocumentUrl (AppAdapterImpl::getInstance().getProductName()));
}

void PluginEditor::checkForLatestUpdate()
{
    // The probe and the request run on the checker's thread and may take seconds: the user
    // sees that the check runs until its answer replaces the message.
    if (versionChecker == nullptr)
        return;

    // Says that the user is waiting for an answer. Cancel clears it, and versionCheckFinished()
    // then closes the message without a word.
    showUpdateCheckResult = true;
    // Asking again while the message is still up does not open a second one.
    if (updateCheckProgress == nullptr || ! updateCheckProgress->isVisible())
    {
        struct Cancelled : juce::ModalComponentManager::Callback
        {
            explicit Cancelled (PluginEditor& e) : editor (&e) {}
            void modalStateFinished (int) override
            {
                if (editor != nullptr)
                    editor->showUpdateCheckResult = false;
            }
            // The dialog's end may be reported after the editor has gone, in which case the
            // pointer is null and nothing is done.
            juce::Component::SafePointer<PluginEditor> editor;
        };

        const auto productName = AppAdapterImpl::getInstance().getProductName();
        updateCheckProgress = FullClientDialog::show (
            *this, productName,
            std::make_unique<FullClientDialog::MessageBox> (juce::String (checkRunningText).replace ("_APP_", productName),
                                                            std::vector<FullClientDialog::MessageBoxButtonSpec> { { "Cancel", 0 } },
                                                            IconGlyphs::message, std::make_unique<Cancelled> (*this)),
            false, false, 0.5f);
    }

    // A check that is still running, perhaps from a cancelled request, is not started twice. The
    // flag set above makes its answer show after all.
    if (! versionChecker->isBusy())
        versionChecker->check (versionCheckListener.get());
}

void PluginEditor::versionCheckFinished (PluginLatestVersionChecker& checker)
{
    // Closed at once (not posted), so that the answer below is the only dialog and dims the editor.
    if (auto* progress = updateCheckProgress.getComponent())
        progress->handleCommandMessage (FullClientDialog::closeCommandId);
    updateCheckProgress = nullptr;

    // Reads and clears the flag in one go: each request shows one answer, and an answer nobody
    // waits for is dropped.
    if (! std::exchange (showUpdateCheckResult, false))
        return;

    const auto productName = AppAdapterImpl::getInstance().getProductName();
    const auto showText = [this, &productName] (const char* text)
    {
        FullClientDialog::showMessage (*this, juce::String (text).replace ("_APP_", productName), "Okay");
    };
    using Result = PluginLatestVersionChecker::Result;

    switch (checker.getResult())
    {
        case Result::newVersionAvailable:
            PluginLatestVersionUserDialog::show (checker, checker.getLatestVersion(), productName, checker.getReleaseNotes());
            return;

        case Result::upToDate:
            showText ("The current version of \"_APP_\" is up to date.");
            return;

        case Result::offline:
            FullClientDialog::showMessageWithCallback (*this, noInternetText, nullptr, "Okay");
            return;

        case Result::serverUnreachable:
            showText (serverUnreachableText);
            return;

        case Result::checkFailed:
        // A checker with no result at all is reported like a failed check, so a request the user
        // made never ends in silence.
        case Result::notChecked:
            showText (checkFailedText);
            return;
    }
}

//==============================================================================
void PluginEditor::initialise()
{
    // The build sets sizes of its own. Without this, resized() could store them as the full view's
    // saved window size.
    storeWindowSize = false;

    // Floating windows (preset save and search) start hidden in every view.
    const auto hideFloatingWindows = [] (juce::Component* parent)
    {
        if (parent != nullptr)
            for (auto* child : parent->getChildren())
                if (dynamic_cast<IFloatingWindow*> (child) != nullptr)
                    child->setVisible (false);
    };
    // Looks at direct children only, first the editor's and then the window's. Without a parent
    // both calls look at the editor, which does no harm.
    hideFloatingWindows (this);
    hideFloatingWindows (getTopLevelComponent());

    buildCompactView();
    storeWindowSize = true;
    createVersionChecker();

    // Lets the editor itself hold the focus where no control should have it, as the traverser
    // above expects.
    setWantsKeyboardFocus (true);
    resized();
    repaint();
}

void PluginEditor::applyViewScale (float scale)
{
    // Keeps the scale that was asked for, even when the screen allows only a smaller one, so that
    // the full size can come back on a larger screen.
    viewScale = scale;
    applyScaleTransform();
}

void PluginEditor::applyScaleTransform()
{
    // The editor's own transform: other editors and the process-wide scale stay as they are.
    shownScale = getFittingViewScale (viewScale);
    // Calls the base class on purpose: the editor's own setScaleFactor() would take the product
    // for the host's factor and call back here without end. A host factor of 1.5 and a fitted
    // scale of 0.75 give 1.125.
    juce::AudioProcessorEditor::setScaleFactor (hostScale * shownScale);
}

void PluginEditor::refitViewScale()
{
    // The size or the screen the scale was fitted to has changed.
    if (juce::approximatelyEqual (getFittingViewScale (viewScale), shownScale))
        return;

    applyScaleTransform();
    postRelayout();
}

std::optional<juce::Rectangle<int>> PluginEditor::getScreenWorkArea() const
{
    // The screen of the top-left corner, which a change of scale leaves where it is. The screen
    // that holds most of the bounds could change with the size a scale gives, and the scale
    // with it, back and forth for ever.
    const auto corner = getScreenPosition();
    // A list set in displayList takes the place of the desktop's own displays.
    const auto displays = displayList != nullptr ? displayList() : juce::Desktop::getInstance().getDisplays().displays;

    std::optional<juce::Rectangle<int>> nearest;
    auto nearestDistance = std::numeric_limits<float>::max();
    for (const auto& display : displays)
    {
        // The whole display decides whether the corner is on it, but the area returned is the part
        // left free by taskbars and the like.
        if (display.totalArea.contains (corner))
            return display.userArea;

        // Used when the corner is off every screen: the distance to the closest point of this
        // display. A corner at (-30, 100) is 30 away from a display that starts at (0, 0). On a
        // tie the earlier display stays.
        const auto distance = (display.totalArea.getConstrainedPoint (corner) - corner).toFloat().getDistanceFromOrigin();
        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearest = display.userArea;
        }
    }
    return nearest;
}

bool PluginEditor::fitsOnScreen (float scale) const
{
    // With no known screen or no size yet there is nothing to measure against, and the wanted
    // scale is left as it is.
    const auto screenArea = getScreenWorkArea();
    if (! screenArea || getWidth() <= 0 || getHeight() <= 0)
        return true;

    // A window of the editor's own (the standalone program's) brings its frame along.
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    // For example, 1000 by 700 at a combined scale of 1.5 needs 1500 by 1050. With 30 pixels of
    // window frame in height that fits a work area 1080 high, but not one of 1040.
    const auto shown = hostScale * scale;
    const auto area = *screenArea;
    return (int) std::ceil ((float) getWidth() * shown) + frame.getLeftAndRight() <= area.getWidth()
           && (int) std::ceil ((float) getHeight() * shown) + frame.getTopAndBottom() <= area.getHeight();
}

// Returns the wanted scale if it fits, else the largest of the toolbar menu's scales below it that
// does. If none fits, the smallest one is used even so.
float PluginEditor::getFittingViewScale (float wanted) const
{
    if (fitsOnScreen (wanted))
        return wanted;

    auto smallest = wanted;
    // Menu items count from 1, and a scale of 0 or less marks the end of the list.
    for (int item = 1; PluginToolbar::scaleForMenuItem (item) > 0.0f; ++item)
        smallest = juce::jmin (smallest, PluginToolbar::scaleForMenuItem (item));

    auto best = smallest;
    // Starting from the smallest scale, the search only moves up. If the menu held 0.5, 1 and 1.5
    // and the screen took at most 1.2, a wanted 1.5 would end at 1.
    for (int item = 1; PluginToolbar::scaleForMenuItem (item) > 0.0f; ++item)
        if (const auto scale = PluginToolbar::scaleForMenuItem (item); scale > best && scale < wanted && fitsOnScreen (scale))
            best = scale;
    return best;
}

// Posted, so that it runs after the current call has unwound. The safe pointer covers an editor
// deleted before then.
void PluginEditor::postRelayout()
{
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PluginEditor> (this)]
                                     {
                                         if (safeThis == nullptr)
                                             return;
                                         // Setting the size a component already has does nothing,
                                         // so the size is first changed by one pixel. resized()
                                         // ignores that step, and updateFixedSize() then sets the
                                         // proper size as a real change.
                                         safeThis->layoutSuspended = true;
                                         safeThis->setSize (safeThis->getWidth() + 1, safeThis->getHeight() + 1);
                                         safeThis->layoutSuspended = false;
                                         safeThis->updateFixedSize();
                                         safeThis->resized();
                                     });
}

void PluginEditor::installMainPanel (std::unique_ptr<PluginPanel> panel)
{
    // The assignment deletes the previous panel. Null is allowed and leaves the view without a
    // main panel.
    mainPanel = std::move (panel);
    if (mainPanel != nullptr)
    {
        mainPanel->createControls();
        addAndMakeVisible (*mainPanel);
    }
}

void PluginEditor::installControlPanel (std::unique_ptr<PluginControlPanel> panel)
{
    controlPanel = std::move (panel);
    // The panel is not added to the editor here, because it goes into the frame in one view and
    // straight into the editor in another.
    if (controlPanel != nullptr)
        controlPanel->createControls();
}

void PluginEditor::updateStatusBarVisibility()
{
    // Without a control panel the status bar is shown; otherwise the panel decides.
    if (statusBar != nullptr)
        statusBar->setVisible (controlPanel == nullptr || controlPanel->wantsStatusBar());
}

void PluginEditor::buildCompactView()
{
    applyViewScale (pluginProcessor.getViewScale());
    installMainPanel (createCompactMainPanel());
    // The frame goes before its panel is replaced: its destructor takes the old panel out while
    // that still exists.
    controlPanelFrame.reset();

    installControlPanel (createCompactControlPanel());
    if (controlPanel != nullptr)
        addAndMakeVisible (*controlPanel);

    // Comes before updateFixedSize(), which counts the status bar's height only while the bar is
    // visible.
    updateStatusBarVisibility();
    updateFixedSize();
    createVersionChecker();
}

void PluginEditor::buildFullView()
{
    // The full view is resizable and does not use the user's scale, which belongs to the compact
    // view.
    applyViewScale (1.0f);
    installMainPanel (createMainPanel());
    controlPanelFrame.reset();
    installControlPanel (createControlPanel());
    if (controlPanel != nullptr)
    {
        // A null frame is allowed, and the panel then lies directly on the editor.
        controlPanelFrame = createControlPanelFrame (*controlPanel);
        if (controlPanelFrame != nullptr)
            addAndMakeVisible (*controlPanelFrame);
        else
            addAndMakeVisible (*controlPanel);
    }

    updateStatusBarVisibility();

    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // Asked for only now, since the limits depend on the size of the control panel just installed.
    getSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    const auto& ui = pluginProcessor.getStateManager().getUIState();
    // Read before setSize() below, because resized() writes the same two keys.
    const auto savedWidth = ui.getInt ("wnd_width", -1), savedHeight = ui.getInt ("wnd_height", -1);

    boundsHook = nullptr;
    // Together with the maxima below this keeps each lower limit at 0 or more and no higher than
    // its upper one, as jlimit() requires.
    minWidth = juce::jmax (minWidth, 0);
    minHeight = juce::jmax (minHeight, 0);
    boundsConstrainer.setSizeLimits (minWidth, minHeight, juce::jmax (minWidth, maxWidth), juce::jmax (minHeight, maxHeight));
    boundsConstrainer.setFixedAspectRatio (0.0);

    if (isStandalone())
        if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
            window->setResizable (true, false);

    // With nothing saved, the value -1 is raised to the minimum: limits from 720 to 10000 give
    // 720, while a saved 1200 is used as it is.
    setSize (juce::jlimit (minWidth, juce::jmax (minWidth, maxWidth), savedWidth),
             juce::jlimit (minHeight, juce::jmax (minHeight, maxHeight), savedHeight));
    installResizers (true);
    setWantsKeyboardFocus (true);
}

// Sizes the editor to the control panel and the bars that are visible, so it has to run again
// whenever one of them comes, goes or changes its height.
void PluginEditor::updateFixedSize()
{
    if (fitting || controlPanel == nullptr)
        return;

    // Setting limits and size can lead back here through the layout; the flag ends such a nested
    // call at once.
    fitting = true;
    const auto w = controlPanel->getWidth();
    // A panel of 600 by 300 with a top margin of 10, the toolbar and the status bar gives 600 by
    // 374.
    auto h = controlPanel->getHeight() + controlPanel->getTopMargin();
    if (toolbar != nullptr && toolbar->isVisible())
        h += barHeight;
    if (promoBar != nullptr && promoBar->isVisible())
        h += promoBar->getHeight();
    if (statusBar != nullptr && statusBar->isVisible())
        h += barHeight;

    const auto minWidth = juce::jmax (w, 0), minHeight = juce::jmax (h, 0);
    // The upper limits never fall below the lower ones. For the 600 by 374 above, the maximum is
    // 800 by 600.
    boundsConstrainer.setSizeLimits (minWidth, minHeight, juce::jmax (minWidth, w, 800), juce::jmax (minHeight, h, 600));

    if (isStandalone())
        if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
            window->setResizable (false, false);

    setSize (w, h);
    // The size is fixed now, so both kinds of resize handle are hidden. installResizers() shows
    // them again for the full view.
    if (resizeBorder != nullptr)
        resizeBorder->setVisible (false);
    if (resizeCorner != nullptr)
        resizeCorner->setVisible (false);
    fitting = false;
    // Comes after the flag is cleared, because the new size may need another scale on this screen.
    refitViewScale();
}

void PluginEditor::removePromoBar()
{
    if (promoBar == nullptr)
        return;

    removeChildComponent (promoBar.get());
    promoBar.reset();
    // The bar's height was part of the fixed size and has to come off it again.
    updateFixedSize();
}

//==============================================================================
void PluginEditor::setScaleFactor (float newHostScale)
{
    // The host's factor (1 on Linux, whatever the user chose): it scales the view further and
    // is not the user's choice, so it is not stored.
    if (! std::isfinite (newHostScale) || newHostScale <= 0.0f)
        newHostScale = 1.0f;
    hostScale = newHostScale;
    // The fit depends on the host's factor as well, so the user's scale may be lowered or restored
    // here.
    applyScaleTransform();
}

void PluginEditor::setViewScaleFactor (float newScale)
{
    if (juce::approximatelyEqual (newScale, viewScale))
        return;

    applyViewScale (newScale);
    // The choice itself is stored, not the smaller scale it may have been fitted to.
    pluginProcessor.setViewScale (newScale);
    postRelayout();
}

// The name is passed by reference: an unknown one is replaced by the default theme's name, which
// the caller then sees.
void PluginEditor::applyTheme (juce::String& themeName, bool force)
{
    const auto current = settings->getTheme (LookWithCurrentTheme::currentThemeName);
    auto requested = settings->getTheme (themeName);
    if (! requested.isValid())
    {
        themeName = defaultThemeName;
        requested = settings->getTheme (themeName);
    }

    // Saves telling the whole component tree about a look that would not change. Without a valid
    // current theme the requested one is applied in any case.
    if (! force && current.isValid() && (requested == current || requested.isEquivalentTo (current)))
        return;

    LookWithCurrentTheme::applyTheme (*look, requested);
    LookWithCurrentTheme::setDefaultFont (settings->getString (defaultFontKey));
    sendLookAndFeelChange();
}

void PluginEditor::settingsChanged (const juce::Identifier& name, const juce::var& value)
{
    if (name != themeNameKey && name != defaultFontKey)
        return;

    // Settings may change on any thread; the look changes on the message thread.
    auto apply = [safeThis = juce::Component::SafePointer<PluginEditor> (this), name, value]
    {
        if (safeThis == nullptr)
            return;
        if (name == themeNameKey)
        {
            // A local copy, since applyTheme() may write another name into it.
            auto themeName = value.toString();
            safeThis->applyTheme (themeName, false);
        }
        else
        {
            LookWithCurrentTheme::setDefaultFont (value.toString());
            safeThis->sendLookAndFeelChange();
        }
    };

    // On another thread the change is posted with its own copies of name and value. It is dropped
    // if the editor has gone by the time it runs.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        apply();
    else
        juce::MessageManager::callAsync (apply);
}

//==============================================================================
void PluginEditor::installResizers (bool install)
{
    // Taking the handles away only hides them. They are kept and shown again on the next install.
    if (! install)
    {
        if (resizeBorder != nullptr)
            resizeBorder->setVisible (false);
        if (resizeCorner != nullptr)
            resizeCorner->setVisible (false);
        return;
    }

    if (! isStandalone())
    {
        if (resizeCorner != nullptr)
        {
            resizeCorner->setVisible (true);
        }
        else
        {
            resizeCorner = std::make_unique<MouseRateReducedComponent<juce::ResizableCornerComponent, 90>> (this, &boundsConstrainer);
            resizeCorner->setAlwaysOnTop (true);
            addAndMakeVisible (*resizeCorner);
        }
    }
    else
    {
        // Made on first use and then tied to the window that is topmost at that moment, so the
        // editor has to be inside its window by then.
        if (resizeBorder != nullptr)
        {
            resizeBorder->setVisible (true);
        }
        else
        {
            // The border is the editor's child but resizes the main window.
            resizeBorder = std::make_unique<MouseRateReducedComponent<juce::ResizableBorderComponent, 90>> (getTopLevelComponent(), &boundsConstrainer);
            resizeBorder->setAlwaysOnTop (true);
            addAndMakeVisible (*resizeBorder);
        }
    }

    resized();
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::toolbarBackground));
}

void PluginEditor::resized()
{
    // Skips the one-pixel step in postRelayout(), which is not a size to lay out or to save.
    if (layoutSuspended)
        return;

    const auto w = getWidth(), h = getHeight();

    // Only a view mode below 1 saves its size, and not while initialise() is still building.
    if (storeWindowSize && pluginProcessor.getViewMode() < 1)
    {
        auto& state = pluginProcessor.getStateManager();
        state.setUIStateValue ("wnd_width", w);
        state.setUIStateValue ("wnd_height", h);
    }

    juce::Rectangle<int> area (0, 0, w, h);

    if (toolbar != nullptr && toolbar->isVisible())
    {
        // At a width of 800 the toolbar runs from 15 to 705 and leaves 95 pixels free at the
        // right, where the right panel's toggle lies.
        toolbar->setBounds (15, 0, w - 110, barHeight);
        area.removeFromTop (juce::jmin (area.getHeight(), barHeight));
    }

    if (promoBar != nullptr && promoBar->isVisible())
    {
        // Taken from the bottom before the status bar, so the promo bar lies lowest and the status
        // bar above it. The jmin keeps a low window from giving away more height than it has.
        const auto p = juce::jmin (area.getHeight(), promoBar->getHeight());
        promoBar->setBounds (area.removeFromBottom (p));
    }

    if (statusBar != nullptr && statusBar->isVisible())
        statusBar->setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), barHeight)));

    if (rightPanel != nullptr)
    {
        // The right panel gets its bounds even while hidden, so it is in place when it appears,
        // but only a visible one takes width from the main panel.
        const auto q = rightPanel->getWidth();
        rightPanel->setBounds (area.getRight() - q, area.getY(), q, area.getHeight());
        if (rightPanel->isVisible())
            area.removeFromRight (juce::jmin (area.getWidth(), q));
    }

    if (rightPanelToggle != nullptr)
    {
        rightPanelToggle->setEdgeIndent (8);
        // Measured from the area that is left, so the toggle moves to the left when the right
        // panel opens. Its y of 0 puts it on the toolbar's row.
        rightPanelToggle->setBounds (area.getRight() - 38, 0, 32, 32);
    }

    if (isStandalone())
        disableMaximiseButton();

    setMainPanelBounds (area);

    if (controlPanelFrame != nullptr)
    {
        // Needs the main panel's new bounds, on which the frame's position is based, and so comes
        // after setMainPanelBounds().
        updateControlPanelFramePosition();
    }
    else if (controlPanel != nullptr)
    {
        // Keeps its size, centred under the toolbar.
        area.removeFromTop (juce::jmin (area.getHeight(), controlPanel->getTopMargin()));
        // Only the position changes. A panel wider than the area sticks out by the same amount on
        // both sides.
        const auto panelWidth = controlPanel->getWidth();
        controlPanel->setBounds (area.getX() + (area.getWidth() - panelWidth) / 2, area.getY(),
                                 panelWidth, juce::jmax (controlPanel->getHeight(), 0));
    }

    if (isStandalone())
    {
        if (resizeBorder != nullptr)
            resizeBorder->setBounds (0, 0, w, h);
    }
    else if (resizeCorner != nullptr)
    {
        resizeCorner->setBounds (w - 17, h - 17, 18, 18);
    }

    repaint();
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    // Only the full view's frame takes keys: Ctrl+Down expands it, Ctrl+Up minimises it.
    if (controlPanelFrame == nullptr || ! key.getModifiers().isCtrlDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::downKey)
    {
        if (controlPanelFrame->isMinimised())
            controlPanelFrame->setMinimised (false);
        // The key counts as used even when the frame is already expanded, so it is not passed on
        // to the parents. The same holds for the up key below.
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::upKey)
    {
        if (! controlPanelFrame->isMinimised())
            controlPanelFrame->setMinimised (true);
        return true;
    }

    return false;
}

void PluginEditor::disableMaximiseButton()
{
    // Does nothing where the editor is not inside a document window or the window has no such
    // button.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        if (auto* button = window->getMaximiseButton())
            button->setEnabled (false);
}

void PluginEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    if (isShowing())
    {
        // Standalone, the whole window is drawn through the render manager; in a host, only the
        // editor is. When the editor is no longer showing, the branch below lets the context go.
        renderManager.attachTo (isStandalone() ? *getTopLevelComponent() : *this);
        grabKeyboardFocus();
        disableMaximiseButton();
        // The editor may have come up on another screen than the one its scale was fitted to.
        refitViewScale();
    }
    else
    {
        renderManager.detach();
    }
}

void PluginEditor::parentSizeChanged()
{
    if (isStandalone())
        resized();
}

void PluginEditor::broughtToFront()
{
    if (isShowing())
        grabKeyboardFocus();
}

std::unique_ptr<juce::ComponentTraverser> PluginEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<EditorControlsTraverser> (*this);
}

void PluginEditor::componentVisibilityChanged (juce::Component& component)
{
    // The toggle button only mirrors the panel's state, so without a toggle there is nothing to
    // keep in step.
    if (&component != rightPanel.get() || rightPanelToggle == nullptr)
        return;

    // Sent without a notification, so that setting the state does not count as a click on the
    // toggle.
    rightPanelToggle->setToggleState (rightPanel->isVisible(), juce::dontSendNotification);
    resized();
}

//==============================================================================
void PluginEditor::excludeRendererAreas (juce::Graphics& g, juce::Component& paintingComponent)
{
    // Walks down the component tree and cuts the area of each showing renderer out of the clip
    // region, so the painting component does not draw over it. It is a std::function because it
    // has to call itself.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (c != &paintingComponent && dynamic_cast<IRenderer*> (c) != nullptr && c->isShowing())
                g.excludeClipRegion (paintingComponent.getLocalArea (c, c->getLocalBounds()));
            visit (*c);
        }
    };

    // The search starts below the editor's direct children, which are themselves not tested.
    for (auto* child : getChildren())
        visit (*child);
}

// Turns a point on the screen into fractions of the main panel, the form in which
// updateControlPanelFramePosition() reads a centre. In a panel of 1000 by 500, the local point
// (250, 600) gives (0.25, 1). Without a control panel the result is (0, 0).
juce::Point<float> PluginEditor::getRelativePanelPosition (juce::Point<int> screenPoint)
{
    if (controlPanel == nullptr)
        return {};

    juce::Component& reference = mainPanel != nullptr ? static_cast<juce::Component&> (*mainPanel) : *this;
    const auto local = reference.getLocalPoint (nullptr, screenPoint).toFloat();
    // At least 1, so that a panel without a size does not lead to a division by zero.
    const auto w = (float) juce::jmax (reference.getWidth(), 1), h = (float) juce::jmax (reference.getHeight(), 1);
    return { juce::jlimit (0.0f, 1.0f, local.x / w), juce::jlimit (0.0f, 1.0f, local.y / h) };
}

void PluginEditor::cancelOwnModalComponents()
{
    // Only this editor's: another instance's open question must not vanish unanswered.
    auto* manager = juce::ModalComponentManager::getInstance();
    // Counts down, so that ending one entry does not shift those still to be looked at.
    for (int i = manager->getNumModalComponents(); --i >= 0;)
        if (auto* modal = manager->getModalComponent (i); modal != nullptr && isParentOf (modal))
            modal->exitModalState (0);
}

void PluginEditor::deleteDialogs()
{
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        const auto children = parent.getChildren(); // a copy: dialogs leave the list
        for (auto* child : children)
        {
            if (auto* dialog = dynamic_cast<Dialog*> (child))
            {
                parent.removeChildComponent (dialog);
                // Dialogs are deleted here directly, so nothing else may own one that is still in
                // the tree. What lies inside a dialog goes with it and is not visited.
                delete dialog;
            }
            else
            {
                visit (*child);
            }
        }
    };
    visit (*this);
}

//==============================================================================
void PluginEditor::addMainMenuItems()
{
    // Wraps an action so that it runs from the message loop, after the click that chose it has
    // been dealt with, and only if the editor still exists.
    auto post = [this] (std::function<void (PluginEditor&)> action)
    {
        return [safeThis = juce::Component::SafePointer<PluginEditor> (this), action]
        {
            juce::MessageManager::callAsync ([safeThis, action]
                                             {
                                                 if (safeThis != nullptr)
                                                     action (*safeThis);
                                             });
        };
    };

    // An item's position in the list is its row number, so the rows differ between the standalone
    // program and a plugin in a host.
    if (isStandalone())
        mainMenuItems.push_back ({ "Settings...", post ([] (PluginEditor& e)
        {
            FullClientDialog::show (e, AppAdapterImpl::getInstance().getProductName(), e.createSettingsDialog(), true, true, 0.5f);
        }) });

    mainMenuItems.push_back ({ "Check for latest update...", post ([] (PluginEditor& e) { e.checkForLatestUpdate(); }) });
    mainMenuItems.push_back ({ "About...", post ([] (PluginEditor& e)
    {
        FullClientDialog::show (e, "About", e.createAboutPage(), true, true, 0.5f);
    }) });

    if (juce::JUCEApplicationBase::isStandaloneApp())
        mainMenuItems.push_back ({ "Quit", []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        } });
}

int PluginEditor::getNumRows()
{
    return (int) getMainMenuItems().size();
}

void PluginEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list keeps track of the row under the pointer, which paintMenuRow() needs besides the
    // selection.
    const auto mouseOver = menuContent != nullptr && menuContent->getList().getHoverRow() == row;
    paintMenuRow (row, g, width, height, selected, mouseOver);
}

void PluginEditor::paintMenuRow (int row, juce::Graphics& g, int width, int height, bool selected, bool mouseOver)
{
    // The hover colour wins over the selected one when a row is both.
    if (selected || mouseOver)
        g.fillAll (findColour ((int) (mouseOver ? ThemeColourId::toolbarHover : ThemeColourId::toolbarBackground)));

    auto& items = getMainMenuItems();
    // A row without an item may still get its background, but no text.
    if (! juce::isPositiveAndBelow (row, (int) items.size()))
        return;

    g.setFont (menuFont);
    g.setColour (findColour ((int) ThemeColourId::toolbarText));
    g.drawText (items[(size_t) row].text, 12, 0, juce::jmax (width - 24, 0), juce::jmax (height, 0),
                juce::Justification::centredLeft, true);
}

void PluginEditor::selectedRowsChanged (int lastRowSelected)
{
    // Deselecting the rows below calls this method again with -1, and the return here ends that
    // round.
    if (lastRowSelected < 0)
        return;

    if (sidePanel != nullptr)
        sidePanel->setPanelVisible (false);
    if (menuContent != nullptr)
        menuContent->getList().deselectAllRows();

    runMenuItem (lastRowSelected);
}

void PluginEditor::runMenuItem (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) getMainMenuItems().size()))
        return;

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PluginEditor> (this), index]
                                     {
                                         if (safeThis == nullptr)
                                             return;
                                         auto& items = safeThis->getMainMenuItems();
                                         // Checked once more, because the items may have changed
                                         // between the posting and the call. An item without an
                                         // action does nothing.
                                         if (juce::isPositiveAndBelow (index, (int) items.size()) && items[(size_t) index].action)
                                             items[(size_t) index].action();
                                     });
}

juce::MouseCursor PluginEditor::getMouseCursorForRow (int)
{
    return juce::MouseCursor::PointingHandCursor;
}

//==============================================================================
void closeEnclosingDialog (juce::Component* component)
{
    if (component == nullptr)
        return;

    // Two kinds of dialog can hold the component: a window of its own, which ends with result 0,
    // or a dialog inside the editor, which is closed later through the message loop. A component
    // in neither is left alone.
    if (auto* window = component->findParentComponentOfClass<juce::DialogWindow>())
    {
        window->exitModalState (0);
        return;
    }

    if (auto* dialog = FullClientDialog::findInList (component))
        FullClientDialog::closeAsync (dialog);
}
} // namespace cmn
