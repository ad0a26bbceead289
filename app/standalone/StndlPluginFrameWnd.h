#pragma once

#include "app/settings/SettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace cmn
{
class StndlPluginClientWnd;
class StndlPluginHolder;

/** The standalone program's main window around the processor's editor. It draws no title bar
    of its own (the look's round buttons float over the content, at the editor's scale), uses
    the system's title bar when the setting "native_window" is on (switching it re-creates the
    window at once), and ends the program when it is closed.

    Its size limits are the editor's, at the editor's scale: while the editor's size is fixed
    the window takes no other size, whatever a window manager offers, and a size it refuses
    leaves it where it was. When its size changes it moves, where needed, to stay inside its
    display's work area. */
class StndlPluginFrameWnd : public juce::DocumentWindow,
                            public SettingsFile::Listener
{
public:
    explicit StndlPluginFrameWnd (StndlPluginHolder* holder);
    ~StndlPluginFrameWnd() override;

    StndlPluginClientWnd* getClient() const noexcept { return client; }
    /** The window's size limits: the editor's, scaled as the editor is shown. */
    const juce::ComponentBoundsConstrainer& getWindowLimits() const noexcept { return windowLimits; }
    StndlPluginHolder* getHolder() const noexcept { return holder; }

    void parentHierarchyChanged() override;
    void moved() override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getBorderThickness() override;
    void closeButtonPressed() override;
    void maximiseButtonPressed() override;
    void settingsChanged (const juce::Identifier& name, const juce::var& value) override;

    /** Whether a key state with these modifiers and the W key down is taken (Ctrl+W alone). */
    static bool isCloseShortcut (bool wKeyDown, juce::ModifierKeys modifiers) noexcept;

protected:
    /** Ends the program: the framework's quit. */
    virtual void quitProgram();

private:
    void setUpWindow();
    void recreateWithCurrentStyle();
    void updateWindowLimits();
    void keepInsideWorkArea();
    bool hasRefusedSize() const;
    float getEditorScale() const;
    juce::BorderSize<int> getFrameBorder() const;

    StndlPluginHolder* holder = nullptr;
    StndlPluginClientWnd* client = nullptr; // owned as the content component
    std::shared_ptr<SettingsFile> settings;
    juce::ComponentBoundsConstrainer windowLimits;
    std::optional<juce::Point<int>> placeAtOwnSize; // where a refused size puts the window back

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};
} // namespace cmn
