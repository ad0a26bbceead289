#include "app/standalone/StndlPluginClientWnd.h"

namespace cmn
{
StndlPluginClientWnd::StndlPluginClientWnd (StndlPluginFrameWnd& ownerToUse, juce::AudioProcessorEditor* editorToHold)
    : owner (ownerToUse),
      editor (editorToHold)
{
    if (auto* e = editor.getComponent())
    {
        e->addComponentListener (this);
        setSize (e->getWidth(), e->getHeight());
        addAndMakeVisible (e);
        e->setAlwaysOnTop (true);
    }

    const juce::ScopedValueSetter<bool> preventing (preventResizingEditor, true);
    setSize (getSizeToContainEditor().getWidth(), getSizeToContainEditor().getHeight());
}

StndlPluginClientWnd::~StndlPluginClientWnd()
{
    if (auto* e = editor.getComponent())
    {
        e->removeComponentListener (this);
        e->processor.editorBeingDeleted (e);
        delete e;
    }
}

juce::Rectangle<int> StndlPluginClientWnd::getSizeToContainEditor() const
{
    auto* e = editor.getComponent();
    if (e == nullptr)
        return {};

    const auto area = getLocalArea (e, e->getLocalBounds());
    return area.withWidth (juce::jmax (0, area.getWidth())).withHeight (juce::jmax (0, area.getHeight()));
}

void StndlPluginClientWnd::componentMovedOrResized (juce::Component&, bool, bool)
{
    const juce::ScopedValueSetter<bool> preventing (preventResizingEditor, true);
    const auto area = getSizeToContainEditor();
    setSize (area.getWidth(), area.getHeight());
}

void StndlPluginClientWnd::resized()
{
    auto* e = editor.getComponent();
    if (e == nullptr)
        return;

    const auto newPosition = juce::Point<float>().transformedBy (e->getTransform().inverted());

    if (preventResizingEditor)
        e->setTopLeftPosition (newPosition.roundToInt());
    else
        // In the editor's own units: an editor with a view scale must not grow by it.
        e->setBoundsConstrained (e->getLocalArea (this, getLocalBounds()));

    if (auto* top = getTopLevelComponent())
        top->repaint();
    repaint();
}
} // namespace cmn
