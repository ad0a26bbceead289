#pragma once

#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>

namespace cmn
{
/** The system's look-and-feel: the framework's fourth-generation look with the system's own
    drawing of popups, tooltips, controls and window decorations, and the current theme's
    colours set as colour ids numbered by ThemeColourId.

    One instance per process is shared through a weak cache (getSharedInstance); each editor
    keeps a strong reference and installs it as the framework's default look.

    Component properties read while drawing: "Style" on combo boxes ("Inspector",
    "InputSelector", "PresetSelector") and linear sliders ("SliderObject"), "bold_text" on text
    buttons, "NoBackground" and "NoOutline" on text editors. */
class KvLook : public juce::LookAndFeel_V4
{
public:
    /** Builds the framework look and takes the shared font set. */
    KvLook();
    ~KvLook() override;

    /** The process-wide look, created when no live instance exists. Any thread. */
    static std::shared_ptr<KvLook> getSharedInstance();

    /** The process-wide look as a plain pointer, valid while some holder (an editor) keeps it
        alive; nullptr when nobody holds one. */
    static KvLook* getShared();

    /** The look's colour for a theme key. */
    juce::Colour getThemeColour (ThemeColourId key) const { return findColour ((int) key); }

    /** A component's colour for a theme key: its own colour when set, else this look's (a
        component drawn through this look may belong to a look without the theme keys). */
    juce::Colour getThemeColour (const juce::Component& component, ThemeColourId key) const
    {
        return component.isColourSpecified ((int) key) ? component.findColour ((int) key) : getThemeColour (key);
    }

    /** The font set this look keeps alive. */
    Fonts& getFonts() const noexcept { return *fonts; }

    //==============================================================================
    /** Whether popup menus and tooltips keep a transparent margin around their body for the
        drop shadow. Only a window that can be transparent shows it; without a compositing
        window manager the margin would show black or stale pixels, so the body then fills
        the whole window. Follows the desktop unless forced with setTransparentWindows. */
    bool drawsShadowMargins() const;

    /** Forces drawsShadowMargins (painting into images is always transparent); an empty value
        follows the desktop again. */
    void setTransparentWindows (std::optional<bool> canBeTransparent) { transparentWindows = canBeTransparent; }

    /** The framework makes tooltip windows opaque; this lets one show the shadow margin when the
        look draws one. Call it after creating a tooltip window that uses this look. */
    void prepareTooltipWindow (juce::TooltipWindow& window) const { window.setOpaque (! drawsShadowMargins()); }

    //==============================================================================
    // Popup menus
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getMenuWindowFlags() override;
    int getPopupMenuBorderSize() override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    /** A menu shown inside a component (the editor): a click on one of its items leaves the
        keyboard focus where it was. */
    void preparePopupMenuWindow (juce::Component& window) override;

    // Tooltips, bubbles, call-outs, alerts
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image& cachedImage) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;

    // Scrollbars and ticks
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    juce::Path getTickShape (float height) override;

    // Buttons
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Text editors
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Tree views
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;
    int getTreeViewIndentSize (juce::TreeView&) override;

    // Combo boxes and labels
    void drawComboBox (juce::Graphics&, int width, int height, bool isMouseButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // Windows
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    // Tabs, property panels, table headers, lasso
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width, int height) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId,
                                int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;
    void drawLasso (juce::Graphics&, juce::Component&) override;

    /** The component property that chooses a widget's visual variant. */
    static inline const juce::Identifier styleProperty { "Style" };

private:
    std::shared_ptr<Fonts> fonts;
    std::optional<bool> transparentWindows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvLook)
};
} // namespace cmn
