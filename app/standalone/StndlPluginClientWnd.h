#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
class StndlPluginFrameWnd;

/** The main window's content: it holds the processor's editor and keeps its own size equal
    to the editor's (transforms included). It deletes the editor. */
class StndlPluginClientWnd : public juce::Component,
                             private juce::ComponentListener,
                             private juce::AsyncUpdater
{
public:
    StndlPluginClientWnd (StndlPluginFrameWnd& owner, juce::AudioProcessorEditor* editor);
    ~StndlPluginClientWnd() override;

    /** The editor's bounds in this component's space; empty without an editor. */
    juce::Rectangle<int> getSizeToContainEditor() const;

    /** The size the window is to show: the editor's, except while a size the editor only passes
        through waits to be followed, when it is the one this component holds. */
    juce::Rectangle<int> getShownSize() const;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.getComponent(); }

    void resized() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void handleAsyncUpdate() override;
    void followEditor();

    bool preventResizingEditor = false;
    StndlPluginFrameWnd& owner;
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginClientWnd)
};
} // namespace cmn
