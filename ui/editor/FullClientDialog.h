#pragma once

#include "platform/DelayedCall.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace cmn
{
class DismissButton;
class KvLook;

/** Shows one component modally inside its parent (normally the editor) instead of in a
    window of its own: the dialog covers the parent, dims it, draws a rounded shadowed panel
    around the content, lets the user move the content by its margin and can offer a "Dismiss"
    button. The parent keeps its size: a content larger than the parent less 50 px is made
    that small and scrolls its own rows. The framework's modal
    component manager holds it while it is open. Message thread only.

    The framework's modality is process-wide, but a dialog belongs to its parent's window:
    it blocks only that window (each editor's own, in a host), and another instance's editor
    in the same process keeps working, unless a dialog of its own blocks it. */
class FullClientDialog : public juce::Component
{
public:
    /** The modal callback that owns its dialog: deleting the callback destroys the dialog. */
    class Callback;

    /** One button of a message box: its text and the result code it reports. */
    using MessageBoxButtonSpec = std::pair<juce::String, int>;

    class MessageBox;

    /** Shows the content over the parent; a null content shows nothing and gives a null
        pointer. The parent must exist. A dialog opened over another one draws no veil. */
    static juce::Component::SafePointer<FullClientDialog> show (juce::Component& parent, const juce::String& title,
                                                                std::unique_ptr<juce::Component> content,
                                                                bool withDismissButton, bool closeOnOutsideClick,
                                                                float dimAlpha);

    /** A message box with one button (result 1); closable by a click outside it. */
    static void showMessage (juce::Component& parent, const juce::String& text, const juce::String& buttonText);

    /** A question with the OK text (result 1) above "Cancel" (result 0); the callback (may be
        null) hears the clicked button, never a dismissal. */
    static void showOkCancel (juce::Component& parent, const juce::String& text,
                              std::unique_ptr<juce::ModalComponentManager::Callback> callback,
                              const juce::String& okText);

    /** A message box with one button (result 1) that reports to the callback (may be null). */
    static void showMessageWithCallback (juce::Component& parent, const juce::String& text,
                                         std::unique_ptr<juce::ModalComponentManager::Callback> callback,
                                         const juce::String& buttonText);

    /** Posts a close request; a dialog destroyed meanwhile is left alone. */
    static void closeAsync (FullClientDialog* dialog);

    /** The nearest dialog around the component (itself included), or nullptr. */
    static FullClientDialog* findInList (juce::Component* component);

    ~FullClientDialog() override;

    /** The command message that closes the dialog. */
    static constexpr int closeCommandId = 1049886283;

    /** How long after opening an outside click or Escape may close the dialog. */
    static constexpr int outsideClickDelayMs = 2000;

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Button* getDismissButton() const noexcept;
    float getDimAlpha() const noexcept { return dimAlpha; }
    bool isClosableByOutsideClick() const noexcept { return closeOnOutsideClick; }
    bool isDraggingContent() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void parentSizeChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void inputAttemptWhenModal() override;
    bool canModalEventBeSentToComponent (const juce::Component*) override;
    void handleCommandMessage (int commandId) override;

private:
    FullClientDialog (juce::Component& parent, const juce::String& title, std::unique_ptr<juce::Component> content,
                      bool withDismissButton, bool closeOnOutsideClick, float dimAlpha);

    /** Whether the component lies in the window this dialog blocks. */
    bool isInScope (const juce::Component& target) const;
    /** Whether this dialog lets an event through to a component of its window. */
    bool letsThrough (const juce::Component& target) const;
    /** The newest dialog that blocks the component's window, or nullptr. */
    static FullClientDialog* findBlockingDialog (const juce::Component& target);
    /** An attempt to use what this dialog blocks: closes a closable dialog, else gives the
        content the keyboard focus (its window is the one in use, so nothing is raised). */
    void respondToBlockedInput();
    void placeContent();
    void placeDismissButton();
    void updateBackground();
    bool updateFrame();
    bool isClosable() const noexcept { return withDismissButton && closeOnOutsideClick; }

    juce::Component::SafePointer<juce::Component> parent;
    std::unique_ptr<juce::Component> content;
    juce::Rectangle<int> frame;
    juce::Rectangle<int> lastSize;
    std::unique_ptr<DismissButton> dismissButton;
    float dimAlpha = 0.0f;
    bool withDismissButton = false;
    bool closeOnOutsideClick = false;
    kvb::DelayedCall enableOutsideClick;
    juce::Path background;
    juce::Image shadow;
    bool dragging = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullClientDialog)
};

class FullClientDialog::Callback : public juce::ModalComponentManager::Callback
{
public:
    Callback (juce::Component& parentToCover, const juce::String& title, std::unique_ptr<juce::Component> contentToShow,
              bool withDismiss, bool closeOnOutside, float dim);

    void modalStateFinished (int) override {}

    FullClientDialog dialog;
};

/** The standard dialog content for messages: an icon glyph, a wrapped text and a column of
    text buttons that report a result code. 270 px wide. */
class FullClientDialog::MessageBox : public juce::Component
{
public:
    /** A button of the box: its name and text are the button text. */
    class MsgTextButton : public juce::TextButton
    {
    public:
        explicit MsgTextButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

        /** The code the button reports; -1 until the box sets it. */
        int resultCode = -1;
    };

    /** The first button of the list ends up at the top of the column. The callback (may be
        null) hears the result code of the first button clicked. */
    MessageBox (const juce::String& textToShow, const std::vector<MessageBoxButtonSpec>& buttonList, const juce::String& glyphToShow,
                std::unique_ptr<juce::ModalComponentManager::Callback> callback = {});
    ~MessageBox() override;

    static constexpr int boxWidth = 270;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The buttons, in reverse order of the list given. */
    const std::vector<std::unique_ptr<MsgTextButton>>& getButtons() const noexcept { return buttons; }
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
    const juce::TextLayout& getTextLayout() const noexcept { return textLayout; }
    const juce::String& getGlyph() const noexcept { return glyph; }
    const juce::String& getText() const noexcept { return text; }

private:
    void buttonClicked (int resultCode);

    juce::String text;
    juce::TextLayout textLayout;
    int buttonHeight = 28;
    juce::String glyph;
    juce::Rectangle<float> textArea;
    std::vector<std::unique_ptr<MsgTextButton>> buttons;
    std::shared_ptr<KvLook> look;
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageBox)
};
} // namespace cmn
