#pragma once

#include "ui/editor/WindowDragger.h"

#include <functional>
#include <memory>

namespace cmn
{
/** An in-window modal dialog: a dimmed overlay over its owner with a rounded panel around
    the content, an optional close button, dismissal by Escape or a click outside the
    content, and window dragging by the content in the standalone program. It adds itself
    to its owner and deletes itself when closed, after telling the result callback. */
class Dialog : public juce::Component
{
public:
    /** How a dialog is opened. */
    struct Options
    {
        /** The content is given this size on layout. */
        int contentWidth = 0, contentHeight = 0;
        /** Inset of the dimmed overlay from the dialog's edges. */
        int margin = 0;
        /** Closes the dialog (result 0) when clicked; none for no close button. */
        std::unique_ptr<juce::Button> closeButton;
        /** When set, clicks outside the content do not close the dialog. */
        bool noOutsideDismissal = false;
        /** Told the result when the dialog closes. */
        std::function<void (int)> resultCallback;
        /** Held for the dialog's life. */
        std::shared_ptr<void> sharedReference;
    };

    /** Covers the owner with the dialog around the content. When the owner is smaller than
        the content plus 50 px each way it grows while the dialog is open; in the standalone
        program the main window's title-bar buttons are disabled while it is open. */
    Dialog (juce::Component& owner, std::unique_ptr<juce::Component> content, Options options);
    ~Dialog() override;

    /** Posts the close: the callback hears the result, then the dialog is deleted. */
    void close (int result);

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Button* getCloseButton() const noexcept { return closeButton.get(); }
    bool isDraggingWindow() const noexcept { return dragging; }

private:
    static void setTitleBarButtonsEnabled (juce::Component* topLevel, bool enabled);

    int contentWidth = 0, contentHeight = 0;
    juce::Component::SafePointer<juce::Component> owner;
    WindowDragger dragger;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::Button> closeButton;
    bool noOutsideDismissal = false;
    bool dragging = false;
    int margin = 0;
    std::function<void (int)> resultCallback;
    std::shared_ptr<void> sharedReference;
    int savedOwnerWidth = -1, savedOwnerHeight = -1;
    // The main window whose title-bar buttons this dialog turned off: they come back on it,
    // even when the dialog has already left the window's tree.
    juce::Component::SafePointer<juce::Component> lockedWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};
} // namespace cmn
