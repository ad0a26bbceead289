#pragma once

#include "app/settings/SettingsFile.h"
#include "platform/DelayedCall.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/RateReducer.h"
#include "ui/editor/RenderManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cmn
{
class KvLook;
class PluginControlPanel;
class PluginControlPanelFrame;
class PluginPanel;
class PluginProcessor;
class PluginRightPanel;
class PluginSidePanel;
class PluginStatusBar;
class PluginToolbar;

/** The maker's common editor shell, the window content of the plug-in and of the standalone
    program: it owns and lays out the toolbar, the sliding main-menu panel, the right panel,
    the resizers with the size constrainer, the main and control panels chosen by virtual
    factories, the status bar, the promotions bar and the render manager; it applies the
    colour theme and default font from the settings to the shared look, keeps its size fitted
    to the control panel, carries the main-menu items and applies its own view scale.

    The editor's transform is the host's scale times the user's view scale, reduced where the
    editor would not fit its screen: two editors keep different scales, and the process-wide
    display scale is left alone. Only the user's view scale is stored; the host's factor and a
    reduction live as long as the editor. */
class PluginLatestVersionChecker;

class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::ComponentListener,
                     public juce::ActionListener,
                     public juce::ListBoxModel,
                     public juce::FileDragAndDropTarget,
                     public SettingsFile::Listener,
                     public IRenderManagerOwner
{
public:
    /** True while a relayout passes through a size it leaves at once (a pixel larger). */
    bool isLayoutSuspended() const noexcept { return layoutSuspended; }

    /** One entry of the main menu. */
    struct MainMenuItem
    {
        juce::String text;
        std::function<void()> action;
    };

    /** The editor's size limits; a bounds hook of the editor is asked first. */
    class EditorBoundsConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit EditorBoundsConstrainer (PluginEditor& owner) : editor (owner) {}

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

    private:
        PluginEditor& editor;
    };

    /** Consulted by the constrainer before its own check; true when it has settled the bounds. */
    using BoundsHook = std::function<bool (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                           const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                           bool isStretchingBottom, bool isStretchingRight)>;

    class MainMenuHeader;
    class MainMenuContent;

    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    //==============================================================================
    /** The image of the main-menu header: the product's about image. */
    virtual int getLogoImageId();
    /** The size used when no size is saved: 1024 x 800. */
    virtual juce::Point<int> getDefaultSize();
    /** The full view's size limits. */
    virtual void getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
    /** The full view's main panel; a plain panel in the shell. */
    virtual std::unique_ptr<PluginPanel> createMainPanel();
    /** The full view's control panel; every product supplies it. */
    virtual std::unique_ptr<PluginControlPanel> createControlPanel() = 0;
    /** The compact view's main panel: a CompactViewMainPanel. */
    virtual std::unique_ptr<PluginPanel> createCompactMainPanel();
    /** The compact view's control panel: the framework's compact panel on its own artwork. */
    virtual std::unique_ptr<PluginControlPanel> createCompactControlPanel();
    /** The preset bar's width in the toolbar (460) and whether it is centred (true). */
    virtual int getPresetBarWidth (bool& centred);
    /** The full view's movable, collapsible frame around the control panel. */
    virtual std::unique_ptr<PluginControlPanelFrame> createControlPanelFrame (PluginControlPanel& controlPanel);
    /** The main-menu entries, in display order. */
    virtual std::vector<MainMenuItem>& getMainMenuItems();
    /** Gives the main panel (when present) what the layout left over. */
    virtual void setMainPanelBounds (juce::Rectangle<int> area);
    /** Hook for a control panel without frame: its new centre in top-level coordinates. */
    virtual void controlPanelDragged (juce::Point<int> newCentre);
    /** Places the full view's control-panel frame from "ctrl.x" and "ctrl.y". */
    virtual void updateControlPanelFramePosition();

    //==============================================================================
    /** The step after the factory sized the editor: builds the compact view and starts
        recording the size. */
    void initialise();
    /** Installs the compact main and control panels and fits the size. */
    void buildCompactView();
    /** Installs the full-view panels (a resizable layout with a movable control-panel frame). */
    void buildFullView();
    /** Resizes the editor to its content and fixes the size limits; nothing without a
        control panel. */
    void updateFixedSize();
    /** The user's choice of view scale: applies and stores it; the same scale does nothing,
        another one posts one relayout. */
    void setViewScaleFactor (float newScale);
    /** This editor's view scale, as the user chose it. */
    float getViewScaleFactor() const noexcept { return viewScale; }
    /** The view scale shown: the user's, or the largest of the scale menu's below it at which
        the editor fits the work area of its screen. */
    float getShownViewScaleFactor() const noexcept { return shownScale; }
    /** The wanted view scale when the editor at that scale (times the host's) fits the work
        area of its screen, else the largest of the scale menu's that fits, else the menu's
        smallest. Its screen is the one that holds the editor's top-left corner (or lies
        nearest to it): a point that a change of scale leaves where it is. */
    float getFittingViewScale (float wanted) const;
    /** The host's scale (the framework's wrapper calls this each time it creates the editor):
        it multiplies the view scale and is never stored. */
    void setScaleFactor (float newHostScale) override;
    /** The host's scale, 1 until the host gives one. */
    float getHostScaleFactor() const noexcept { return hostScale; }
    /** Applies the named colour theme (the first built-in one when the settings hold none of
        that name; the name is changed accordingly) and the default font to the shared look;
        without force, the theme already applied is not applied again. */
    void applyTheme (juce::String& themeName, bool force);
    /** Shows (creating when needed) or hides the resize corner, or the border in the
        standalone program. */
    void installResizers (bool install);
    /** Removes the promotions bar and fits the size again. */
    void removePromoBar();
    /** Runs the update check of "Check for latest update..." and shows a message that it is
        running, with "Cancel", until its result is shown. While a check runs a new one is not
        started; the running message is shown again if it was cancelled. Nothing without a
        checker. */
    void checkForLatestUpdate();
    /** Closes the running message and, unless it was cancelled, shows the result of a finished
        update check: the update dialog for a newer release, else a message that says whether
        the product is up to date, the computer is on no network, the update server could not
        be reached or the check could not be completed. */
    void versionCheckFinished (PluginLatestVersionChecker& checker);
    /** The message shown while an update check runs, or nullptr. */
    FullClientDialog* getUpdateCheckProgressDialog() const noexcept { return updateCheckProgress.getComponent(); }
    /** The update checker, created when the view is built. */
    PluginLatestVersionChecker* getVersionChecker() const noexcept { return versionChecker.get(); }
    /** Excludes from the clip the showing renderers inside the editor's children, other than
        the painting component, in that component's coordinates. */
    void excludeRendererAreas (juce::Graphics& g, juce::Component& paintingComponent);
    /** A screen point's place inside the main panel (or the editor) as fractions 0..1;
        (0, 0) without a control panel. */
    juce::Point<float> getRelativePanelPosition (juce::Point<int> screenPoint);

    //==============================================================================
    PluginProcessor& getPluginProcessor() const noexcept { return pluginProcessor; }
    /** The render manager that draws the editor's renderers on the OpenGL thread. */
    RenderManager& getRenderManager() override { return renderManager; }
    PluginSidePanel* getSidePanel() const noexcept { return sidePanel.get(); }
    PluginRightPanel* getRightPanel() const noexcept { return rightPanel.get(); }
    PluginToolbar* getToolbar() const noexcept { return toolbar.get(); }
    PluginPanel* getMainPanel() const noexcept { return mainPanel.get(); }
    PluginControlPanel* getControlPanel() const noexcept { return controlPanel.get(); }
    PluginControlPanelFrame* getControlPanelFrame() const noexcept { return controlPanelFrame.get(); }
    PluginStatusBar* getStatusBar() const noexcept { return statusBar.get(); }
    juce::Component* getPromoBar() const noexcept { return promoBar.get(); }
    juce::Component* getResizeCorner() const noexcept { return resizeCorner.get(); }
    juce::Component* getResizeBorder() const noexcept { return resizeBorder.get(); }
    EditorBoundsConstrainer& getBoundsConstrainer() noexcept { return boundsConstrainer; }
    const juce::Font& getMenuFont() const noexcept { return menuFont; }
    /** Row height of the main menu: the menu font's height x 2.5, rounded. */
    int getMenuRowHeight() const noexcept { return menuRowHeight; }

    BoundsHook boundsHook;
    /** Asked first by the control panel's paint; true when it painted everything. */
    std::function<bool (juce::Graphics&, juce::Rectangle<int>)> controlPanelPainter;
    /** The screens the view scale is fitted to, in logical desktop coordinates; the desktop's
        own while empty. */
    std::function<juce::Array<juce::Displays::Display>()> displayList;
    /** The work area of the screen the view scale is fitted to (the one that holds the editor's
        top-left corner, else the nearest), or nothing when there are no screens. */
    std::optional<juce::Rectangle<int>> getScreenWorkArea() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void broughtToFront() override;
    /** Tab goes round the editor's controls and leaves out the editor itself, which shows no focus. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // Main-menu list model.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow (int row) override;
    /** Row painting with the mouse-over state. */
    void paintMenuRow (int row, juce::Graphics&, int width, int height, bool selected, bool mouseOver);

    /** Ends the modal state of this editor's own dialogs and menus; another instance's stay. */
    void cancelOwnModalComponents();

    // No files are taken.
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void actionListenerCallback (const juce::String&) override {}
    void settingsChanged (const juce::Identifier& name, const juce::var& value) override;
    void componentVisibilityChanged (juce::Component&) override;

protected:
    /** Sets the render manager's painting as the shell does after creating it. */
    void enableRenderManagerPainting();

private:
    // Slots for the parts built elsewhere; each gives nothing until that part is built.
    std::unique_ptr<juce::Component> createPromoBar();
    std::unique_ptr<juce::Component> createSettingsDialog();
    std::unique_ptr<juce::Component> createAboutPage();

    void applyViewScale (float scale);
    void applyScaleTransform();
    void refitViewScale();
    bool fitsOnScreen (float scale) const;
    /** Posts one relayout that makes the window around the editor take its new scale. */
    void postRelayout();
    void installMainPanel (std::unique_ptr<PluginPanel> panel);
    void installControlPanel (std::unique_ptr<PluginControlPanel> panel);
    void updateStatusBarVisibility();
    void createVersionChecker();
    void addMainMenuItems();
    void runMenuItem (int index);
    void deleteDialogs();
    void disableMaximiseButton();
    bool isStandalone() const;

    bool layoutSuspended = false;
    bool fitting = false;
    RenderManager renderManager;
    PluginProcessor& pluginProcessor;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<PluginSidePanel> sidePanel;
    kvb::DelayedCall resizeLater; // after the side panel hides
    MainMenuContent* menuContent = nullptr; // owned by the side panel
    std::unique_ptr<PluginRightPanel> rightPanel;
    std::unique_ptr<PluginToolbar> toolbar;
    std::unique_ptr<juce::DrawableButton> rightPanelToggle;
    juce::Font menuFont;
    int menuRowHeight = 38;
    std::vector<MainMenuItem> mainMenuItems;
    bool storeWindowSize = false;
    std::unique_ptr<PluginPanel> mainPanel;
    std::unique_ptr<PluginControlPanelFrame> controlPanelFrame;
    std::unique_ptr<PluginControlPanel> controlPanel;
    std::unique_ptr<PluginStatusBar> statusBar;
    std::unique_ptr<juce::Component> promoBar;
    // The checker tells the editor through this listener, which lives in the .cpp.
    class VersionCheckListener;
    std::unique_ptr<VersionCheckListener> versionCheckListener;
    std::unique_ptr<PluginLatestVersionChecker> versionChecker;
    juce::Component::SafePointer<FullClientDialog> updateCheckProgress;
    bool showUpdateCheckResult = false;
    std::shared_ptr<KvLook> look;
    std::unique_ptr<MouseRateReducedComponent<juce::ResizableCornerComponent, 90>> resizeCorner;
    std::unique_ptr<MouseRateReducedComponent<juce::ResizableBorderComponent, 90>> resizeBorder;
    EditorBoundsConstrainer boundsConstrainer { *this };
    float viewScale = 1.0f;
    float shownScale = 1.0f;
    float hostScale = 1.0f;
    std::shared_ptr<SettingsFile> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

/** Closes the dialog around the component: a framework dialog window leaves its modal state
    with 0, an in-editor dialog closes asynchronously. */
void closeEnclosingDialog (juce::Component* component);
} // namespace cmn
