#include "app/standalone/StndlPluginClientWnd.h"
#include "ui/editor/PluginEditor.h"

namespace cmn
{
StndlPluginClientWnd::StndlPluginClientWnd (StndlPluginFrameWnd& ownerToUse, juce::AudioProcessorEditor* editorToHold)
    : owner (ownerToUse),
      editor (editorToHold)
{
    // This component takes the editor's shown size, never the other way round: sized to the
    // editor's own units first, a scaled editor would be stretched to fill them.
    const juce::ScopedValueSetter<bool> preventing (preventResizingEditor, true);

    if (auto* e = editor.getComponent())
    {
        e->addComponentListener (this);
        addAndMakeVisible (e);
        e->setAlwaysOnTop (true);
    }

    const auto shown = getSizeToContainEditor();
    setSize (shown.getWidth(), shown.getHeight());
}

StndlPluginClientWnd::~StndlPluginClientWnd()
{
    cancelPendingUpdate();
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

juce::Rectangle<int> StndlPluginClientWnd::getShownSize() const
{
    return isUpdatePending() ? getLocalBounds() : getSizeToContainEditor();
}

void StndlPluginClientWnd::componentMovedOrResized (juce::Component&, bool, bool)
{
    // A size the editor passes through on its way to another is not asked of the window: asked
    // for both at once, the window manager's late answer to the first could win (a pixel band).
    if (auto* e = dynamic_cast<PluginEditor*> (editor.getComponent()); e != nullptr && e->isLayoutSuspended())
    {
        triggerAsyncUpdate();
        return;
    }
    followEditor();
}

void StndlPluginClientWnd::handleAsyncUpdate()
{
    followEditor();
}

void StndlPluginClientWnd::followEditor()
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
    // A scaled editor's shown size is rounded up: taken back into the editor's units, the size
    // it already fills would make it a pixel larger, and the window with it.
    const auto shown = getSizeToContainEditor();
    const auto alreadyFilled = shown.getWidth() == getWidth() && shown.getHeight() == getHeight();

    if (preventResizingEditor || alreadyFilled)
        e->setTopLeftPosition (newPosition.roundToInt());
    else
        // In the editor's own units: an editor with a view scale must not grow by it.
        e->setBoundsConstrained (e->getLocalArea (this, getLocalBounds()));

    if (auto* top = getTopLevelComponent())
        top->repaint();
    repaint();
}
} // namespace cmn
