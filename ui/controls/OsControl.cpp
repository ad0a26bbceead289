#include "ui/controls/OsControl.h"
#include "core/ParamIds.h"

namespace cmn
{
OsControl::ButtonPopup::ButtonPopup (juce::AudioProcessorEditor& e)
    : SelectorPopup (e, 170),
      factor (e, ParamIds::osFactor),
      mode (e, ParamIds::osMode),
      renderSame (e, ParamIds::osRenderSame),
      renderFactor (e, ParamIds::osRenderFactor),
      renderMode (e, ParamIds::osRenderMode)
{
    for (auto* s : { &factor, &mode, &renderSame, &renderFactor, &renderMode })
        addItem (*s);

    renderSame.onChange = [safe = juce::Component::SafePointer<ButtonPopup> (this)] {
        if (safe != nullptr)
            safe->updateHeight();
    };

    finishLayout();
    updateHeight();
}

void OsControl::ButtonPopup::resized()
{
    SelectorPopup::resized();
    shortHeight = getBottomOfItem (renderSame);
}

void OsControl::ButtonPopup::updateHeight()
{
    // A choice parameter counts as on at any index other than 0, a bool one at 0.5 or more.
    const bool same = renderSame.getCurrentIndex() > 0;
    setSize (getWidth(), same ? shortHeight : getFullHeight());
}

//==============================================================================
OsControl::OsControl (juce::AudioProcessorEditor& e) : StatusBarButton (e, {})
{
    setIconGlyph ("f");
    setTooltip ("Oversampling");

    parameter = dynamic_cast<juce::AudioParameterChoice*> (findMainParameter (editor.processor, ParamIds::osFactor));
    if (parameter != nullptr)
    {
        parameter->addListener (this);
        triggerUpdate();
    }
}

OsControl::~OsControl()
{
    if (auto* p = findMainParameter (editor.processor, ParamIds::osFactor))
        p->removeListener (this);
    cancelUpdate();
}

void OsControl::parameterValueChanged (int index, float)
{
    if (parameter != nullptr && index == parameter->getParameterIndex())
        triggerUpdate();
}

void OsControl::handleAsyncUpdate()
{
    if (parameter == nullptr)
        return;
    const auto index = parameter->getIndex();
    setText (juce::isPositiveAndBelow (index, parameter->choices.size()) ? parameter->choices[index] : juce::String());
}

std::unique_ptr<juce::Component> OsControl::createPopupComponent()
{
    auto panel = std::make_unique<ButtonPopup> (editor);
    panel->onClose = [safe = juce::Component::SafePointer<OsControl> (this)] {
        if (safe != nullptr)
            safe->repaint();
    };
    return panel;
}
} // namespace cmn
