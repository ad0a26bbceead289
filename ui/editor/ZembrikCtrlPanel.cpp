/*
 * Builds the pedal face by walking the processor's parameters and making controls for the ids it
 * knows: a knob for three of them, and a footswitch with its LED for "bypass". A bypass change
 * only sets an atomic flag and triggers an async update; handleAsyncUpdate then redraws the LED
 * from the parameter's current value, not from the value the callback carried. createControls
 * registers the listeners as its last step, and the destructor removes them before it cancels a
 * pending update.
 */
#include "ui/editor/ZembrikCtrlPanel.h"
#include "core/PluginProcessor.h"
#include "ui/controls/ParamControlStatic.h"
#include "ui/controls/ParamRotaryKnob.h"
#include "ui/controls/ParamSwitch.h"
#include "ui/editor/PluginEditor.h"

namespace
{
const juce::String bypassId { "bypass" };

// Resources of the face and its controls.
constexpr int faceImageId = 11;
constexpr float faceScale = 0.544f;
constexpr int knobStripId = 5;
constexpr int footswitchStripId = 2;

/** The LED: a strip without frames shows nothing rather than the base control's fallback fill. */
class StatusLed : public cmn::ParamControlStatic
{
public:
    using cmn::ParamControlStatic::ParamControlStatic;

    void paint (juce::Graphics& g) override
    {
        if (getImageStrip() != nullptr && getImageStrip()->getNumFrames() > 0)
            cmn::ParamControlStatic::paint (g);
    }
};

// The four doubles are fractions of the panel's size, resolved by
// ControlImageStrip::getBoundsInPanel; the frame rectangle is in pixels.
std::unique_ptr<cmn::ControlImageStrip> strip (int resourceId, double x, double y, double w, double h, juce::Rectangle<int> frame)
{
    return std::make_unique<cmn::ControlImageStrip> (resourceId, x, y, w, h, frame);
}
}

ZembrikCtrlPanel::ZembrikCtrlPanel (cmn::PluginEditor* editorToUse)
    : cmn::PluginControlPanel (editorToUse, faceImageId, faceScale)
{
    // A host may build the editor on its own thread, where the updater does not start by itself.
    startUpdates();
}

ZembrikCtrlPanel::~ZembrikCtrlPanel()
{
    // Listeners come off before cancelUpdate, so a late parameter change cannot trigger a new
    // update on a panel that is being destroyed.
    for (auto* parameter : watchedParameters)
        parameter->removeListener (this);
    watchedParameters.clear();
    cancelUpdate();
}

void ZembrikCtrlPanel::createControls()
{
    auto& processor = editor->getPluginProcessor();

    for (auto* parameter : processor.getParameters())
    {
        // Only a ranged parameter has a paramID to match against, so other kinds are skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& id = ranged->paramID;
        if (id == bypassId)
        {
            bypassParameter = ranged;
            watchedParameters.addIfNotAlreadyThere (ranged);
            addAndMakeVisible (addControl (std::make_unique<cmn::ParamSwitch> (
                processor, *ranged, strip (footswitchStripId, 0.112637, 0.589947, 0.120879, 0.214286, { 0, 0, 82, 117 }))));
            bypassLed = static_cast<cmn::ParamControlStatic*> (addControl (std::make_unique<StatusLed> (
                processor, strip (ledStripResourceId, 0.791209, 0.656085, 0.0824176, 0.0793651, { 0, 0, 51, 51 }))));
            addAndMakeVisible (bypassLed);
            continue;
        }

        double x = 0.0;
        // The knobs differ only in their x fraction; a parameter with another id gets no control
        // on this face.
        if (id == "volumeParam")
            x = 0.107143;
        else if (id == "toneParam")
            x = 0.39011;
        else if (id == "sustainParam")
            x = 0.675824;
        else
            continue;

        auto knob = std::make_unique<cmn::ParamRotaryKnob> (processor, *ranged,
                                                            strip (knobStripId, x, 0.10582, 0.225275, 0.216931, { 0, 0, 140, 140 }));
        knob->getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->popupOutlineColour = juce::Colour (0xffc0c0c0);
        // Taken before the move, which leaves knob null; the slider itself lives on inside the
        // control.
        auto& slider = knob->getSlider();
        addAndMakeVisible (addControl (std::move (knob)));
        slider.removeListener (this); // once only
        slider.addListener (this);
    }

    updateBypassLed();
    resized();

    for (auto* parameter : watchedParameters)
        parameter->addListener (this);
}

void ZembrikCtrlPanel::updateBypassLed()
{
    // A missing raw value counts as 0, which means not bypassed, so the LED shows as lit.
    const auto* raw = editor->getPluginProcessor().getParameterTree().getRawParameterValue (bypassId);
    const auto value = raw != nullptr ? raw->load() : 0.0f;
    const auto active = juce::approximatelyEqual (value, 0.0f);

    if (bypassLed == nullptr)
        return;

    const auto frames = bypassLed->getImageStrip() != nullptr ? bypassLed->getImageStrip()->getNumFrames() : 0;
    // With two frames this gives 1 or 0; a one-frame strip stays on 0, and an empty one gives -1,
    // which StatusLed never paints.
    bypassLed->setCurrentFrame (juce::jmin (frames - 1, active ? 1 : 0));
    bypassLed->repaint();
    ++ledUpdates;
}

void ZembrikCtrlPanel::parameterValueChanged (int, float)
{
    bypassChanged.store (true);
    triggerUpdate();
}

void ZembrikCtrlPanel::handleAsyncUpdate()
{
    // The flag is cleared before the value is read, so a change that arrives during the redraw
    // raises it again, while a burst of changes costs one redraw.
    if (bypassChanged.exchange (false))
        updateBypassLed();
}

void ZembrikCtrlPanel::paint (juce::Graphics& g)
{
    cmn::PluginControlPanel::paint (g);
    paintSeasonalDecoration (g);
}
