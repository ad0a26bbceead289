/*
 * Offers the oversampling settings in a panel that hides its last two rows while rendering uses
 * the same settings. The rows are never removed: the panel is merely made shorter, ending below
 * the "same" row. The layout measures that short height, and each change of the row picks between
 * it and the full height.
 */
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

    // The safe pointer turns a callback that outlives the panel into a no-op.
    renderSame.onChange = [safe = juce::Component::SafePointer<ButtonPopup> (this)] {
        if (safe != nullptr)
            safe->updateHeight();
    };

    finishLayout();
    // The callback reports only later changes, so the starting height is set here, after the
    // layout that measures both heights.
    updateHeight();
}

void OsControl::ButtonPopup::resized()
{
    SelectorPopup::resized();
    // Must follow the base layout, which places the row being measured.
    shortHeight = getBottomOfItem (renderSame);
}

void OsControl::ButtonPopup::updateHeight()
{
    // A choice parameter counts as on at any index other than 0, a bool one at 0.5 or more.
    const bool same = renderSame.getCurrentIndex() > 0;
    setSize (getWidth(), same ? shortHeight : getFullHeight());
}

//==============================================================================
OsControl::OsControl (juce::AudioProcessorEditor& e)
    : ParameterStatusButton (e, ParamIds::osFactor,
                             dynamic_cast<juce::AudioParameterChoice*> (findMainParameter (e.processor, ParamIds::osFactor)),
                             "f", "Oversampling")
{
}

juce::String OsControl::getParameterText() const
{
    // The constructor passes on only a choice parameter or null, so the cast needs no type check,
    // but the parameter must exist.
    auto& choice = static_cast<juce::AudioParameterChoice&> (*parameter);
    const auto index = choice.getIndex();
    return juce::isPositiveAndBelow (index, choice.choices.size()) ? choice.choices[index] : juce::String();
}

std::unique_ptr<juce::Component> OsControl::createPopupComponent()
{
    return repaintingWhenClosed (std::make_unique<ButtonPopup> (editor));
}
} // namespace cmn
