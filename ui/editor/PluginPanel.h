#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace cmn
{
class PluginEditor;

/** Base of the editor's main panels: opaque, painted with the toolbar background, and laid
    out by an optional callback. */
class PluginPanel : public juce::Component
{
public:
    explicit PluginPanel (PluginEditor& editor);
    ~PluginPanel() override;

    /** Called by the editor right after it created the panel; the base makes nothing. */
    virtual void createControls() {}

    /** Lays the panel's children out when it is resized (with the panel and its local bounds). */
    std::function<void (juce::Component&, juce::Rectangle<int>)> layoutCallback;

    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    PluginEditor& editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPanel)
};

/** The panel docked at the editor's right edge, with a close button; the editor creates it
    hidden. */
class PluginRightPanel : public juce::Component
{
public:
    explicit PluginRightPanel (PluginEditor& editor);
    ~PluginRightPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::DrawableButton* getCloseButton() const noexcept { return closeButton.get(); }

private:
    PluginEditor& editor;
    std::unique_ptr<juce::DrawableButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRightPanel)
};
} // namespace cmn
