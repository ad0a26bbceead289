#pragma once

#include "ui/editor/WindowDragger.h"
#include "ui/look/LookWithCurrentTheme.h"

#include <memory>

namespace cmn
{
class MainToolbarButton;
class PluginEditor;

/** The bar across the top of the editor: the main-menu button, undo and redo, the A and B
    state buttons with one sync button, the preset bar and the view-scale button. It follows
    the processor's undo manager and A/B state, shows the scale menu and, in the standalone
    program, drags the main window. */
class PluginToolbar : public juce::Component,
                      public juce::ChangeListener,
                      public juce::ActionListener
{
public:
    /** The look of the input-muted warning: a red rounded button. */
    class InputMutedButtonLF : public LookWithCurrentTheme
    {
    public:
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;
    };

    explicit PluginToolbar (PluginEditor& editor);
    ~PluginToolbar() override;

    /** Shows the 75 % to 150 % menu with the shown scale ticked; scales at which the editor
        would not fit its screen are not offered. */
    void showScaleMenu();
    /** What a scale-menu result does: items 1 to 4 set 0.75, 1.0, 1.25 or 1.5 unless that is
        the scale the menu was shown with; 0 (dismissed) does nothing. */
    void scaleMenuItemChosen (int result, float scaleWhenShown);
    /** The factor of a scale-menu item, or 0 for none. */
    static float scaleForMenuItem (int itemId) noexcept;

    /** Takes the enabled, toggle and visible states from the undo manager and the A/B state. */
    void updateButtonStates();

    MainToolbarButton& getMainMenuButton() noexcept { return *mainMenuButton; }
    MainToolbarButton& getUndoButton() noexcept { return *undoButton; }
    MainToolbarButton& getRedoButton() noexcept { return *redoButton; }
    MainToolbarButton& getAButton() noexcept { return *aButton; }
    MainToolbarButton& getBButton() noexcept { return *bButton; }
    MainToolbarButton& getAToBButton() noexcept { return *aToBButton; }
    MainToolbarButton& getBToAButton() noexcept { return *bToAButton; }
    MainToolbarButton& getScaleButton() noexcept { return *scaleButton; }
    juce::Component* getPresetBar() const noexcept { return presetBar.get(); }
    /** Where the layout puts the preset bar. */
    juce::Rectangle<int> getPresetBarArea() const noexcept { return presetBarArea; }
    juce::DrawableButton& getInputMutedButton() noexcept { return *inputMutedButton; }
    const WindowDragger& getWindowDragState() const noexcept { return windowDragger; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    std::unique_ptr<MainToolbarButton> makeButton (const juce::String& glyph, const juce::String& tooltip,
                                                   float glyphScale, std::function<void()> onClick);
    /** Posts the action with a safe pointer to the editor; nothing runs once it is gone. */
    void postToEditor (std::function<void (PluginEditor&)> action);
    juce::Component* findMainWindow() const;

    PluginEditor& editor;
    std::unique_ptr<MainToolbarButton> mainMenuButton, undoButton, redoButton, aButton, bButton, aToBButton, bToAButton;
    std::unique_ptr<juce::Component> presetBar; // the preset bar plugs in here
    juce::Rectangle<int> presetBarArea;
    std::unique_ptr<MainToolbarButton> scaleButton;
    std::unique_ptr<InputMutedButtonLF> inputMutedLook;
    std::unique_ptr<juce::DrawableButton> inputMutedButton;
    WindowDragger windowDragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginToolbar)
};
} // namespace cmn
