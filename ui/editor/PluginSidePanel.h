#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

namespace cmn
{
class DismissButton;

/** A panel that slides in over its parent from the left (or right) edge, with a header, a
    content component, a dismiss button and a dimming overlay that closes it when the user
    clicks elsewhere. It can also be pushed back towards its edge by a drag. The editor's main
    menu lives in one. */
class PluginSidePanel : public juce::Component,
                        private juce::ComponentListener,
                        private juce::ChangeListener
{
public:
    /** The dimming overlay: covers the parent while the panel is in, closes it on a press. */
    class DismissComponent : public juce::Component,
                             private juce::ComponentListener
    {
    public:
        explicit DismissComponent (PluginSidePanel& panel);
        ~DismissComponent() override;

        /** Covers the parent while the panel covers some of it (or when forced), else shrinks
            to nothing. */
        void update (bool force);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        void componentMovedOrResized (juce::Component&, bool, bool) override { update (false); }

        PluginSidePanel& panel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissComponent)
    };

    /** Builds the panel hidden, with the title shown while there is no header. */
    explicit PluginSidePanel (const juce::String& title);
    ~PluginSidePanel() override;

    /** Slides the panel in or out; nothing without a parent. */
    void setPanelVisible (bool show);
    bool isPanelShowing() const noexcept { return shown; }

    /** Creates or deletes the dismiss overlay. */
    void setDismissOnClickOutside (bool shouldDismiss);

    /** Installs the title-bar component (owned) and keeps the dismiss button shown. */
    void setTitleBarComponent (std::unique_ptr<juce::Component> header);
    /** Installs the body (owned). */
    void setContent (std::unique_ptr<juce::Component> content);

    void setPanelWidth (int width);
    void setShadowWidth (int width);
    void setTitleBarHeight (int height);
    void setAnimated (bool shouldAnimate) noexcept { animate = shouldAnimate; }
    void setShowDismissButton (bool show);
    /** Slides in from the left edge (true) or the right one. */
    void setOnLeft (bool onLeft);

    int getPanelWidth() const noexcept { return panelWidth; }
    juce::Component* getTitleBarComponent() const noexcept { return header.get(); }
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Button* getDismissButton() const noexcept;
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    DismissComponent* getDismissOverlay() const noexcept { return dismissOverlay.get(); }

    /** The bounds in the parent for the shown or hidden state. */
    juce::Rectangle<int> getTargetBounds (bool forShown) const;

    /** Called whenever the panel moves. */
    std::function<void()> onMoved;
    /** Called when a slide has ended, with the shown flag. */
    std::function<void (bool shown)> onShownOrHidden;

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void setParent (juce::Component* newParent);

    juce::Component* parent = nullptr;
    std::unique_ptr<juce::Component> header;
    std::unique_ptr<juce::Component> content;
    juce::Label titleLabel;
    std::unique_ptr<DismissButton> dismissButton;
    juce::Rectangle<int> shadowArea;
    bool onLeft = true;
    bool shown = false;
    int panelWidth = 250;
    int shadowWidth = 15;
    int headerHeight = 30;
    bool animate = true;
    juce::Rectangle<int> dragStartBounds;
    bool dragging = false;
    int amountMoved = 0;
    bool showDismissButton = true;
    bool dismissOnClickOutside = true;
    std::unique_ptr<DismissComponent> dismissOverlay;

    // The panel sees the whole process's mouse events, to take drags that start outside it.
    class GlobalMouseListener : public juce::MouseListener
    {
    public:
        explicit GlobalMouseListener (PluginSidePanel& p) : panel (p) {}
        void mouseDrag (const juce::MouseEvent& e) override { panel.globalMouseDrag (e); }
        void mouseUp (const juce::MouseEvent& e) override { panel.globalMouseUp (e); }

    private:
        PluginSidePanel& panel;
    };

public:
    /** Drag to close: a drag that starts outside the open panel and moves into it pushes the
        panel towards its edge; the release closes it after more than half its width. */
    void globalMouseDrag (const juce::MouseEvent&);
    void globalMouseUp (const juce::MouseEvent&);

private:

    GlobalMouseListener globalMouseListener { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSidePanel)
};
} // namespace cmn
